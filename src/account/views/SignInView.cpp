/*
 * Builds the window's fixed frame once and swaps the form in its middle as the login moves on. A
 * change in the login reaches `stateChanged`, which compares the present shape with the one the
 * form was built for and either refreshes in place or rebuilds. A change of step also takes a
 * second, queued way to `stepEntered`, which drops the old challenge load and starts a new one on
 * the image step. `shape_`, `form_` and the decoded image belong together, so `rebuild` sets the
 * shape first and makes the form from it. A timer repeats `refresh` while the code step shows.
 */
#include "account/views/SignInView.h"

#include "account/views/SignInForm.h"
#include "account/views/SignInWidgets.h"
#include "platform/Clock.h"
#include "widgets/PickerAccessible.h"
#include "widgets/ProgramMark.h"
#include "workspace/InterfaceText.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parvane {
namespace {

#ifndef PARVANE_WEBSITE_URL_DEFAULT
#define PARVANE_WEBSITE_URL_DEFAULT "https://parvane.app/"
#endif
// A build may define the macro to replace this address; a usable environment variable still goes
// before it in `websiteAddress`.
const char* const defaultWebsite = PARVANE_WEBSITE_URL_DEFAULT;

// A plain frame line is painted in the palette's WindowText colour, so changing that role on the
// line's own palette tints this line and nothing around it.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, fadedTextColor(palette).lighter(140));
    line->setPalette(palette);
    return line;
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    return button;
}

} // namespace

// The order matters at the end: `rebuild` uses the picker, both footer buttons, the scroll area's
// canvas and `centre_`, so it can run only once all of them exist.
SignInView::SignInView(AccountSession* account, QWidget* parent)
    : QWidget(parent), login_(account),
      openLink_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setMinimumSize(780, 620);
    // The language picker shows its list to assistive technology only while it is open.
    PickerAccessible::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(26, 26, 26, 26);
    header->setSpacing(10);
    mark_ = new QLabel(this);
    mark_->setObjectName(QStringLiteral("parvaneMark"));
    mark_->setPixmap(programMark(32));
    mark_->setFixedSize(32, 32);
    brand_ = new QLabel(QStringLiteral("Parvane"), this);
    QFont brandFont = brand_->font();
    brandFont.setPixelSize(17);
    brandFont.setWeight(QFont::DemiBold);
    brand_->setFont(brandFont);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("languagePicker"));
    picker_->setFixedWidth(130);
    picker_->setAccessibleName(QStringLiteral("Language"));
    // Each entry carries the language's raw value as its data. `rebuild` finds the current entry
    // by that value and the handler below reads it back, so neither depends on the order of the
    // list.
    for (InterfaceLanguage language : allInterfaceLanguages)
        picker_->addItem(label(language), rawValue(language));
    header->addWidget(mark_);
    header->addWidget(brand_);
    header->addStretch(1);
    header->addWidget(picker_);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll_);
    centre_ = new QHBoxLayout(canvas);
    centre_->setContentsMargins(0, 0, 0, 0);
    // Two equal stretches, between which `rebuild` inserts the form at index 1 with a stretch of
    // 100. Width the form cannot take is shared evenly, which keeps it centred.
    centre_->addStretch(1);
    centre_->addStretch(1);
    // The canvas must have its layout before it is handed to the scroll area, which owns it from
    // here on.
    scroll_->setWidget(canvas);
    layout->addWidget(scroll_, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 24, 24, 24);
    footer->setSpacing(16);
    footerBrand_ = new QLabel(QStringLiteral("Parvane"), this);
    updateButton_ = plainButton(QString(), this);
    updateButton_->setObjectName(QStringLiteral("updateButton"));
    updateButton_->hide();
    websiteButton_ = plainButton(QString(), this);
    websiteButton_->setObjectName(QStringLiteral("websiteLink"));
    for (QWidget* item : {static_cast<QWidget*>(footerBrand_), static_cast<QWidget*>(updateButton_),
                          static_cast<QWidget*>(websiteButton_)}) {
        QFont caption = item->font();
        caption.setPixelSize(11);
        item->setFont(caption);
        QPalette palette = item->palette();
        palette.setColor(QPalette::WindowText, fadedTextColor(palette));
        palette.setColor(QPalette::ButtonText, fadedTextColor(palette));
        item->setPalette(palette);
    }
    footer->addWidget(footerBrand_);
    footer->addStretch(1);
    footer->addWidget(updateButton_);
    footer->addWidget(websiteButton_);
    layout->addLayout(footer);

    // `activated` reports a choice by the user and not a `setCurrentIndex` from code, so the
    // selection made in `rebuild` does not come back here as a change of language.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (std::optional<InterfaceLanguage> chosen =
                interfaceLanguageFromRaw(picker_->itemData(index).toString()))
            login_.setLanguage(*chosen);
    });
    connect(updateButton_, &QPushButton::clicked, this, [this] {
        if (updateCheck_)
            updateCheck_();
    });
    connect(websiteButton_, &QPushButton::clicked, this, [this] { openLink_(websiteAddress()); });
    connect(&login_, &AccountLogin::changed, this, &SignInView::stateChanged);
    // Queued, so that the load starts after the request that changed the step has finished
    // and the screen is no longer busy; only the newest change of step counts.
    connect(&login_, &AccountLogin::stepChanged, this, [this] {
        // Two changes of step before the event loop runs post two calls, holding 1 and 2. The
        // counter is then 2, so the first call does nothing and the second loads.
        const unsigned long long change = ++stepChanges_;
        QMetaObject::invokeMethod(
            this,
            [this, change] {
                if (change == stepChanges_)
                    stepEntered();
            },
            Qt::QueuedConnection);
    });
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &SignInView::refresh);

    rebuild();
}

// The body runs before the members are destroyed, so a load still under way is told to stop while
// `login_` exists.
SignInView::~SignInView() {
    if (challengeLoad_)
        challengeLoad_->cancel();
}

// An empty function hides the button again.
void SignInView::setUpdateCheck(std::function<void()> check) {
    updateCheck_ = std::move(check);
    updateButton_->setVisible(bool(updateCheck_));
}

void SignInView::setLinkOpener(std::function<void(const QUrl&)> open) {
    openLink_ = std::move(open);
}

// Strict parsing refuses a malformed address instead of repairing it. An unset variable, an http
// address or one without a host falls back to the built-in site.
QUrl SignInView::websiteAddress() {
    const QUrl configured(qEnvironmentVariable("PARVANE_WEBSITE_URL"), QUrl::StrictMode);
    if (configured.isValid() && configured.scheme() == u"https" && !configured.host().isEmpty())
        return configured;
    return QUrl(QString::fromLatin1(defaultWebsite));
}

QString SignInView::resendTitle(qint64 remaining) {
    return SignInForm::resendTitle(remaining);
}

// Also keeps the decoded image in step with the challenge, so `decoded_` is current whenever a
// shape has been taken. A failed decode is remembered too: `decodedFor_` is set while `decoded_`
// stays empty, so the same text is not tried again at the next change.
SignInView::Shape SignInView::currentShape() {
    const std::optional<HumanChallenge>& challenge = login_.challenge();
    if (!challenge) {
        decodedFor_.reset();
        decoded_.reset();
    } else if (decodedFor_ != challenge->imageBase64) {
        decodedFor_ = challenge->imageBase64;
        decoded_ = imageFromBase64(challenge->imageBase64);
    }
    return Shape{login_.step(), login_.mode(), login_.language(),
                 challenge.has_value() && decoded_.has_value()};
}

void SignInView::stateChanged() {
    const Shape shape = currentShape();
    if (shape == shape_) {
        refresh();
        return;
    }
    // A change of mode that stays on the image step (creating an account for an address that
    // has none, after a refused code) needs a new image: the one shown before was spent.
    const bool newImage = shape_ && shape_->step == LoginStep::human &&
                          shape.step == LoginStep::human && shape.mode != shape_->mode &&
                          !login_.challenge();
    // `newImage` is worked out before this call because `rebuild` overwrites `shape_`, the only
    // record of the former step and mode.
    rebuild();
    if (newImage)
        stepEntered();
}

void SignInView::rebuild() {
    shape_ = currentShape();
    websiteButton_->setText(A(QStringLiteral("官网"), QStringLiteral("Website")));
    updateButton_->setText(A(QStringLiteral("检查更新"), QStringLiteral("Check for updates")));
    picker_->setCurrentIndex(picker_->findData(rawValue(login_.language())));

    // The change may have been set off by a control of the old form whose signal is still being
    // handled, so deletion waits for the event loop. Until then the form stays in the layout, but
    // hidden it takes no room.
    if (form_) {
        form_->hide();
        form_->deleteLater();
    }
    form_ = new SignInForm(login_, shape_->image ? decoded_ : std::nullopt, scroll_->widget());
    if (login_.step() == LoginStep::code)
        countdown_.start();
    else
        countdown_.stop();
    refresh(); // before the column shows, so it first lays out with the right lines hidden
    centre_->insertWidget(1, form_, 100);
    form_->show();

    // Typing goes on in the new step's first field.
    if (!login_.busy())
        form_->focusFirstField();
}

// Needs `form_`, so it must not run before the first `rebuild`. The focused widget is noted before
// anything is disabled, and only while the form is still enabled, so later refreshes during the
// same request do not overwrite it.
void SignInView::refresh() {
    const bool busy = login_.busy();
    // Disabling moves the keyboard focus away; it returns where it was once the request ends.
    if (busy && isEnabledTo(nullptr) && form_->isEnabled()) {
        QWidget* focused = QApplication::focusWidget();
        focusBeforeBusy_ = focused && isAncestorOf(focused) ? focused : nullptr;
    }
    picker_->setEnabled(!busy);
    updateButton_->setEnabled(!busy);
    websiteButton_->setEnabled(!busy);
    const bool wasDisabled = !form_->isEnabled();
    form_->setEnabled(!busy);
    // Only the refresh that enables the form again gives the focus back, and it does so after
    // enabling, since a disabled widget cannot take it. The pointer clears itself if the widget
    // has been deleted with an old form.
    if (!busy && wasDisabled && focusBeforeBusy_ && isAncestorOf(focusBeforeBusy_))
        focusBeforeBusy_->setFocus();

    form_->refresh();
}

// Runs for every step, not just the image step, because leaving that step must also cancel its
// load. Each load gets a source of its own, so cancelling an earlier one does not touch it.
void SignInView::stepEntered() {
    if (challengeLoad_) {
        challengeLoad_->cancel();
        challengeLoad_.reset();
    }
    if (login_.step() != LoginStep::human)
        return;
    challengeLoad_.emplace();
    login_.loadChallenge(challengeLoad_->token());
}

} // namespace parvane
