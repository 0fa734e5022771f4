/*
 * Builds, fills and paints the collapsible left column. The Sidebar constructor makes the widgets
 * once; after that refresh() pulls the state from ContentView and pushes it into the rows, whose
 * setters store a value and request a repaint. Control runs the other way through clicks, which
 * call the window, its notices or its account and leave the row's look to the next refresh. The
 * collapsed_ flag drives the geometry: applyCollapsed() hands it to the rows, so it must be set
 * first, and refresh() follows to relabel the toggle.
 */
#include "app/Sidebar.h"

#include "account/AccountSession.h"
#include "account/views/AccountAvatar.h"
#include "app/ContentView.h"
#include "app/MainWindowPreferences.h"
#include "notices/ReleaseNotices.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/ProgramMark.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Keeps the family of `base` but replaces size and weight, so a caller that omits the weight gets
// Normal even from a bold base.
QFont scaled(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Text styles of the shell, in pixels.
constexpr int calloutPoints = 13;
constexpr int captionPoints = 11;
constexpr int title3Points = 15;

// The window text colour at 55% opacity, so it suits a dark or a light palette without a colour of
// its own.
QColor secondary(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

// The text of a status row, on one line: at its own size, or where that is too wide for the
// column at a smaller one down to `smallest` pixels; a text too wide even then ends in "…".
// The label keeps its whole text, which assistive technology reads.
class StatusText final : public QLabel {
public:
    static constexpr int smallest = 9;

    using QLabel::QLabel;

    // Measured in the label's own font, not the fitted one, so the hint does not shrink along with
    // the text.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
    }
    // The column gives it what room it has: never wider than that, whatever its text.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

    /// The font the text is drawn in at the label's width.
    QFont fitted() const {
        // Goes down a pixel at a time: an 11-pixel font is measured at 11 and 10, then 9 is
        // returned unmeasured, and paintEvent elides what still overflows. The font must be set in
        // pixels, since pixelSize() is -1 for one set in points and the loop would end at once.
        QFont shown = font();
        while (shown.pixelSize() > smallest &&
               QFontMetrics(shown).horizontalAdvance(text()) > contentsRect().width())
            shown.setPixelSize(shown.pixelSize() - 1);
        return shown;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont shown = fitted();
        const QRect area = contentsRect();
        painter.setFont(shown);
        // The pen comes from WindowText, the role that statusRow() and refresh() set to colour a
        // status line.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(shown).elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

// Tab reaches the row but a click does not move the focus to it. The width stretches with the
// column while the height stays at sizeHint().
SidebarRow::SidebarRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarRow::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    // With nextCheckState() empty, a click leaves the checked state alone, so this call keeps it
    // equal to selected_ for assistive tools.
    if (isCheckable())
        setChecked(selected);
    QFont base = font();
    base.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    setFont(base);
    update();
}

// The leading widget is placed here as well as in resizeEvent(), because its x depends on
// collapsed_ and must change even if the row's size does not.
void SidebarRow::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    updateGeometry();
    placeLeading();
    update();
}

// The row becomes the widget's parent and so its owner. Mouse events pass through it, otherwise a
// click on the avatar would miss the button. setParent() hides a widget, hence the show(). Null
// brings back the picture or the symbol.
void SidebarRow::setLeadingWidget(QWidget* widget) {
    leading_ = widget;
    if (leading_) {
        leading_->setParent(this);
        leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
        leading_->show();
    }
    placeLeading();
}

void SidebarRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeLeading();
}

void SidebarRow::placeLeading() {
    if (!leading_)
        return;
    // Start of the icon slot, the same as in paintEvent(): a collapsed row 40 wide with a slot of
    // 30 starts it at 5, an expanded one at 9. The widget is then centred in the slot.
    const int x = collapsed_ ? (width() - iconWidth_) / 2 : 9;
    const QSize size = leading_->sizeHint();
    leading_->setGeometry(x + (iconWidth_ - size.width()) / 2, (height() - size.height()) / 2,
                          size.width(), size.height());
}

// The taller of text and icon plus 14, but at least 35: a symbol with one short line needs 16 + 14
// = 30 and gets 35, an avatar slot of 30 gives 44. The text's width is left out, so a long
// nickname is elided and does not widen the column.
QSize SidebarRow::sizeHint() const {
    const int lines = subtitle_.isEmpty() ? 1 : 2;
    const int textHeight = fontMetrics().height() * lines + (lines - 1) * 2;
    const int iconHeight = picture_.isNull() && !leading_ ? 16 : iconWidth_;
    return {collapsed_ ? iconWidth_ : 120, std::max(35, std::max(textHeight, iconHeight) + 14)};
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QColor fill = accent_;
        fill.setAlphaF(0.16f);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(background, fill);
    }
    if (hasFocus()) {
        // Inset by 1 so that the 1.5-pixel stroke, which reaches 0.75 to either side of its line,
        // stays inside the row.
        QPen focus(palette().color(QPalette::Highlight), 1.5);
        p.setPen(focus);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    // Set after the background and the focus ring, so a disabled row dims its icon and text but
    // not those. The leading widget paints itself and is not reached by this painter's opacity.
    const double opacity = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(opacity);
    const int padding = collapsed_ ? 0 : 9;
    int x = collapsed_ ? (width() - iconWidth_) / 2 : padding;
    const QColor text = iconColor_.isValid() ? iconColor_ : palette().color(QPalette::WindowText);
    if (leading_) {
        // drawn by the leading widget
    } else if (!picture_.isNull()) {
        // Size in logical pixels: a 60-pixel picture with a device pixel ratio of 2 counts as 30
        // and is centred correctly.
        const QSize size = picture_.deviceIndependentSize().toSize();
        p.drawPixmap(x + (iconWidth_ - size.width()) / 2, (height() - size.height()) / 2, picture_);
    } else if (!symbol_.isEmpty()) {
        // Name and colour are enough to tell whether the kept icon still fits, since the size is
        // fixed at 16.
        if (drawn_.isNull() || drawnSymbol_ != symbol_ || drawnColor_ != text) {
            drawn_ = symbolIcon(symbol_, text, 16);
            drawnSymbol_ = symbol_;
            drawnColor_ = text;
        }
        drawn_.paint(&p, QRect(x + (iconWidth_ - 16) / 2, (height() - 16) / 2, 16, 16));
    }
    if (collapsed_)
        return;
    // The text starts after the slot and a gap of 8: at 9 + 18 + 8 = 35 in a page row, at 9 + 30 +
    // 8 = 47 in the account row.
    x += iconWidth_ + 8;
    const QRect area(x, 0, width() - x - padding, height());
    p.setPen(text);
    p.setFont(font());
    if (subtitle_.isEmpty()) {
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(this->text(), Qt::ElideRight, area.width()));
        return;
    }
    const QFontMetrics main = fontMetrics();
    QFont small = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    small.setPixelSize(10);
    const QFontMetrics sub(small);
    // Both lines and the 2-pixel gap are centred as one block. The subtitle is drawn without
    // eliding, so it has to be short; refresh() gives at most 11 characters.
    const int total = main.height() + 2 + sub.height();
    const int top = (height() - total) / 2;
    p.drawText(QRect(area.x(), top, area.width(), main.height()), Qt::AlignLeft | Qt::AlignVCenter,
               main.elidedText(this->text(), Qt::ElideRight, area.width()));
    p.setFont(small);
    p.setPen(secondary(palette()));
    p.drawText(QRect(area.x(), top + main.height() + 2, area.width(), sub.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitle_);
}

// Widgets are added from top to bottom, and applyCollapsed() and refresh() at the end use nearly
// all of them, so a new member they touch must be created before those two calls.
Sidebar::Sidebar(ContentView& window, QWidget* parent) : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("sidebar"));
    setAttribute(Qt::WA_StyledBackground, false);
    collapsed_ = MainWindowPreferences::sidebarCollapsed();

    column_ = new QVBoxLayout(this);
    column_->setSpacing(7);

    // Title row: the mark, the product name and the toggle.
    titleRow_ = new QWidget(this);
    auto* title = new QHBoxLayout(titleRow_);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(8);
    mark_ = new QLabel(titleRow_);
    mark_->setFixedSize(32, 32);
    mark_->setAlignment(Qt::AlignCenter);
    mark_->setObjectName(QStringLiteral("programMark"));
    mark_->setAccessibleName(QString()); // decorative
    mark_->setPixmap(programMark(32));
    name_ = new QLabel(LL(QStringLiteral("Parvane")), titleRow_);
    name_->setFont(scaled(font(), title3Points, QFont::Bold));
    auto* toggle = new QToolButton(titleRow_);
    toggle->setAutoRaise(true);
    toggle->setFixedSize(25, 25);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle_ = toggle;
    connect(toggle_, &QAbstractButton::clicked, this, &Sidebar::toggleCollapsed);
    title->addWidget(mark_);
    title->addWidget(name_);
    title->addStretch(1);
    title->addWidget(toggle_);
    column_->addWidget(titleRow_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column_->addWidget(divider);
    column_->addSpacing(3);

    // The page is captured by value for the click and also kept as a property, by which refresh()
    // finds the row to select.
    for (Page page : ContentView::availablePages()) {
        auto* row = new SidebarRow(this);
        row->setSymbol(icon(page));
        row->setText(LL(rawValue(page)));
        row->setToolTip(LL(rawValue(page)));
        row->setAccessibleName(LL(rawValue(page)));
        row->setFont(scaled(font(), calloutPoints));
        row->setProperty("page", int(page));
        // The row of the page shown is checked, and reads as the selected page tab.
        row->setCheckable(true);
        readAs(row, ButtonRole::pageTab);
        connect(row, &QAbstractButton::clicked, this, [this, page] { window_.setPage(page); });
        column_->addWidget(row);
        pageRows_.append(row);
    }

    // Takes the spare height, which holds the rows below at the bottom of the column.
    column_->addStretch(1);

    noticeRow_ = new SidebarRow(this);
    noticeRow_->setFont(scaled(font(), captionPoints));
    noticeRow_->setIconWidth(16);
    connect(noticeRow_, &QAbstractButton::clicked, this,
            [this] { window_.releaseNotices().setPresent(true); });
    column_->addWidget(noticeRow_);

    // Groups the account row with its divider, so that refresh() hides both with one call when
    // nobody is signed in.
    accountBlock_ = new QWidget(this);
    auto* account = new QVBoxLayout(accountBlock_);
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(7);
    accountRow_ = new SidebarRow(accountBlock_);
    // Matches the size of 30 that refresh() gives the avatar.
    accountRow_->setIconWidth(30);
    accountRow_->setCursor(Qt::PointingHandCursor);
    accountRow_->setFont(scaled(font(), captionPoints, QFont::Medium));
    accountRow_->setObjectName(QStringLiteral("accountRow"));
    connect(accountRow_, &QAbstractButton::clicked, this,
            [this] { window_.account().setShowProfile(true); });
    account->addWidget(accountRow_);
    auto* accountDivider = new QFrame(accountBlock_);
    accountDivider->setFrameShape(QFrame::HLine);
    accountDivider->setForegroundRole(QPalette::Mid);
    account->addWidget(accountDivider);
    column_->addWidget(accountBlock_);

    privacyStatus_ = statusRow(
        A(QStringLiteral("专业同传 · 本地记录"), QStringLiteral("Professional · Local history")),
        QStringLiteral("lock.shield"), secondary(palette()), &privacyIcon_, &privacyText_);
    column_->addWidget(privacyStatus_);
    captureStatus_ = statusRow(L("正在生成字幕"), QStringLiteral("waveform"), window_.accent(),
                               &captureIcon_, &captureText_);
    column_->addWidget(captureStatus_);

    applyCollapsed(false);
    refresh();
}

// Returns the row and hands its two labels out through the pointers, which must not be null. The
// row itself carries the text as tooltip and accessible name, so both remain when collapsing hides
// the text label.
QWidget* Sidebar::statusRow(const QString& text, const QString& icon, const QColor& color,
                            QLabel** iconLabel, QLabel** textLabel) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    *iconLabel = new QLabel(row);
    (*iconLabel)->setPixmap(symbolIcon(icon, color, 14).pixmap(14, 14));
    *textLabel = new StatusText(text, row);
    (*textLabel)->setFont(scaled(font(), captionPoints));
    (*textLabel)->setTextFormat(Qt::PlainText);
    QPalette palette = (*textLabel)->palette();
    palette.setColor(QPalette::WindowText, color);
    (*textLabel)->setPalette(palette);
    layout->addWidget(*iconLabel);
    layout->addWidget(*textLabel, 1);
    row->setToolTip(text);
    row->setAccessibleName(text);
    row->setProperty("symbol", icon);
    return row;
}

// Safe to repeat: it derives what it shows from the current state, and icons are redrawn just when
// their colour differs from the one remembered.
void Sidebar::refresh() {
    const QColor accent = window_.accent();
    const QColor text = palette().color(QPalette::WindowText);
    // While the model is busy or a start is pending, the notice and account rows are disabled; the
    // page rows stay usable.
    const bool blocked = window_.model().busy() || window_.startPending();

    if (text != toggleInk_) {
        // toggleInk_ starts as an invalid colour, which differs from a real one, so the first
        // refresh draws the icon.
        toggleInk_ = text;
        toggle_->setIcon(symbolIcon(QStringLiteral("sidebar.left"), text, 18));
    }
    const QString toggleText = collapsed_ ? L("展开侧栏") : L("收起侧栏");
    toggle_->setToolTip(toggleText);
    toggle_->setAccessibleName(toggleText);

    for (SidebarRow* row : pageRows_) {
        const bool selected = Page(row->property("page").toInt()) == window_.page();
        row->setSelected(selected);
        row->setAccent(accent);
        row->setIconColor(text);
    }

    const ReleaseNotices& notices = window_.releaseNotices();
    // An update outranks an announcement: with both waiting, the row shows the update's symbol and
    // text.
    const bool hasUpdate = notices.hasUpdate();
    noticeRow_->setVisible(hasUpdate || notices.hasNotice());
    noticeRow_->setSymbol(hasUpdate ? QStringLiteral("arrow.down.circle") : QStringLiteral("bell"));
    noticeRow_->setText(hasUpdate
                            ? A(QStringLiteral("有可用更新"), QStringLiteral("Update available"))
                            : A(QStringLiteral("查看公告"), QStringLiteral("Announcement")));
    noticeRow_->setToolTip(notices.title());
    noticeRow_->setAccessibleName(noticeRow_->text());
    noticeRow_->setIconColor(text);
    noticeRow_->setEnabled(!blocked);

    const std::optional<AccountUser>& user = window_.account().user();
    accountBlock_->setVisible(user.has_value());
    if (user) {
        accountRow_->setText(user->nickname);
        // An id shorter than 8 characters is shown whole.
        accountRow_->setSubtitle(QStringLiteral("ID ") + user->id.left(8));
        accountRow_->setToolTip(user->nickname);
        accountRow_->setAccessibleName(user->nickname);
        // Made at the first signed-in refresh and then kept: signing out just hides the block, and
        // another user is put into the same avatar.
        if (!avatar_) {
            avatar_ = new AccountAvatar(*user, 30);
            accountRow_->setLeadingWidget(avatar_);
        } else if (avatar_->user() != *user) {
            avatar_->setUser(*user);
        }
        accountRow_->setIconColor(text);
    }
    accountRow_->setEnabled(!blocked);

    captureStatus_->setVisible(window_.model().listening());
    if (accent != captureColor_) {
        captureColor_ = accent;
        captureIcon_->setPixmap(symbolIcon(QStringLiteral("waveform"), accent, 14).pixmap(14, 14));
    }
    QPalette capturePalette = captureText_->palette();
    capturePalette.setColor(QPalette::WindowText, accent);
    captureText_->setPalette(capturePalette);
    // The background depends on the colour scheme and the stored opacity, which paintEvent() reads
    // anew, so a repaint is enough to follow them.
    update();
}

void Sidebar::toggleCollapsed() {
    collapsed_ = !collapsed_;
    MainWindowPreferences::setSidebarCollapsed(collapsed_);
    applyCollapsed(true);
    refresh();
}

// Margins and visibility switch at once; the width alone is animated. Inside the margins 175 - 2 ×
// 15 = 145 pixels remain expanded and 56 - 2 × 8 = 40 collapsed.
void Sidebar::applyCollapsed(bool animate) {
    const int width = collapsed_ ? collapsedWidth : expandedWidth;
    const int horizontal = collapsed_ ? 8 : 15;
    column_->setContentsMargins(horizontal, 15, horizontal, 15);
    column_->setAlignment(collapsed_ ? Qt::AlignHCenter : Qt::Alignment());
    mark_->setVisible(!collapsed_);
    name_->setVisible(!collapsed_);
    for (SidebarRow* row : pageRows_)
        row->setCollapsed(collapsed_);
    noticeRow_->setCollapsed(collapsed_);
    accountRow_->setCollapsed(collapsed_);
    privacyText_->setVisible(!collapsed_);
    captureText_->setVisible(!collapsed_);
    privacyStatus_->layout()->setAlignment(collapsed_ ? Qt::AlignHCenter : Qt::AlignLeft);
    captureStatus_->layout()->setAlignment(collapsed_ ? Qt::AlignHCenter : Qt::AlignLeft);

    if (animation_)
        animation_->stop();
    // Reduce motion: the desktop's animation switch (off on the offscreen platform) governs it.
    if (!animate || !QApplication::isEffectEnabled(Qt::UI_General)) {
        // Activating the parent's layout applies the new width now, without waiting for the event
        // loop.
        setFixedWidth(width);
        if (parentWidget() && parentWidget()->layout())
            parentWidget()->layout()->activate();
        return;
    }
    // setFixedWidth() left the minimum equal to the old width. Without this reset a column of 175
    // would be held there while its maximum shrinks.
    setMinimumWidth(0);
    auto* animation = new QPropertyAnimation(this, "maximumWidth", this);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Starting from the present width lets a toggle in mid-animation turn back from where it is.
    // The stopped animation does not emit finished, so its old end width is not applied.
    animation->setStartValue(this->width());
    animation->setEndValue(width);
    // Restores minimum = maximum at the end. The width is captured by value, so it stays the one
    // this animation was made for.
    connect(animation, &QPropertyAnimation::finished, this,
            [this, width] { setFixedWidth(width); });
    // A QPointer, because the animation deletes itself when it stops; the pointer is then null and
    // the check above skips it.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor material = palette().color(QPalette::Window);
    // Moves away from the window colour in either scheme, lighter in dark and darker in light, so
    // the column stands apart. The stored opacity is clamped because setAlphaF() expects 0 to 1.
    material = window_.darkScheme() ? material.lighter(118) : material.darker(106);
    material.setAlphaF(float(std::clamp(MainWindowPreferences::sidebarOpacity(), 0.0, 1.0)));
    p.fillRect(rect(), material);
}

} // namespace parvane
