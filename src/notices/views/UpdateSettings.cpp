/*
 * Builds a column of labels and a check button whose texts come from UpdateTexts. The constructor
 * creates the widgets once, and relabel() then fills in their words, icon and visibility, both at
 * start and after a language, palette or updater change. A click goes to UpdateWindow, and
 * follow() ties the card to the shared updater as soon as there is one.
 */
#include "notices/views/UpdateSettings.h"

#include "notices/UpdateTexts.h"
#include "notices/views/UpdateWindow.h"
#include "platform/AppUpdates.h"
#include "widgets/SecondaryText.h"
#include "widgets/SheetHost.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

UpdateSettings::UpdateSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    version_ = new QLabel(this);
    version_->setTextFormat(Qt::PlainText);
    TextStyle::headline(version_);
    layout->addWidget(version_);

    offer_ = new QLabel(this);
    offer_->setObjectName(QStringLiteral("updateOffer"));
    offer_->setTextFormat(Qt::PlainText);
    offer_->setWordWrap(true);
    TextStyle::callout(offer_);
    layout->addWidget(offer_);

    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    TextStyle::callout(note_);
    useSecondaryText(note_);
    layout->addWidget(note_);

    auto* row = new QHBoxLayout;
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("checkForUpdates"));
    row->addWidget(button_);
    row->addStretch(1);
    layout->addLayout(row);

    verification_ = new QLabel(this);
    verification_->setTextFormat(Qt::PlainText);
    verification_->setWordWrap(true);
    TextStyle::caption(verification_, true);
    layout->addWidget(verification_);

    // The order matters: checkForUpdates() brings the shared updater into being, so follow() finds
    // it and can connect. Called first, follow() would return without connecting on the very first
    // click.
    connect(button_, &QPushButton::clicked, this, [this] {
        UpdateWindow::checkForUpdates(SheetHost::of(this));
        follow();
    });
    follow();
    relabel();
}

// Runs at construction, for an updater that already exists, and again after each click. The flag
// keeps repeated clicks from stacking up connections, which would run relabel() several times per
// state change.
void UpdateSettings::follow() {
    if (following_ || !AppUpdates::sharedExists())
        return;
    following_ = true;
    connect(&AppUpdates::shared(), &AppUpdates::stateChanged, this, &UpdateSettings::relabel);
}

void UpdateSettings::changeEvent(QEvent* event) {
    // A palette change counts too, because the button's icon is drawn in a colour taken from the
    // palette at that moment.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

void UpdateSettings::relabel() {
    // The installed version heads the card; the one on offer, when there is one, follows.
    version_->setText(UpdateTexts::versionLine());
    // Existence is tested before shared() is called, since asking for the shared updater is what
    // creates it. The empty string used otherwise also hides the label below, so the layout leaves
    // no gap.
    offer_->setText(AppUpdates::sharedExists() ? UpdateTexts::offerLine(AppUpdates::shared())
                                               : QString());
    offer_->setVisible(!offer_->text().isEmpty());
    note_->setText(UpdateTexts::cardNote());
    button_->setText(UpdateTexts::checkButton());
    button_->setIcon(
        symbolIcon(QStringLiteral("arrow.down.circle"), palette().color(QPalette::ButtonText)));
    verification_->setText(UpdateTexts::verificationNote());
}

} // namespace parvane
