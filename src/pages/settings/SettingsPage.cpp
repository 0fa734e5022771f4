#include "pages/settings/SettingsPage.h"

#include "pages/settings/SettingsPaneRow.h"
#include "pages/settings/SettingsPanes.h"
#include "widgets/AccessibleRoles.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parvane {

SettingsPage::SettingsPage(Defaults store, CaptionModel& captions, AccountSession& account,
                           DesktopCaptionPanel& desktopPanel, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(store)), context_{settings_, captions, account, desktopPanel} {
    setObjectName(QStringLiteral("settingsPage"));
    page_ = new QVBoxLayout(this);
    page_->setContentsMargins(20, 20, 20, 20);
    page_->setSpacing(12);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont large = title_->font();
    large.setPointSizeF(20);
    large.setWeight(QFont::DemiBold);
    title_->setFont(large);
    page_->addWidget(title_);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("settingsPaneColumn"));
    readWithRole(column_, QAccessible::PageTabList);
    auto* rows = new QVBoxLayout(column_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    for (const SettingsPane& pane : settingsPanes()) {
        auto* row = new SettingsPaneRow(icon(pane.page), column_);
        row->setObjectName(QStringLiteral("settingsPane.") + rawValue(pane.page));
        const PreferencePage page = pane.page;
        connect(row, &QAbstractButton::clicked, this, [this, page] { settings_.setPane(page); });
        // An assistive tool's toggle action checks the row without a click: it opens the pane too.
        connect(row, &QAbstractButton::toggled, this, [this, page](bool on) {
            if (on)
                settings_.setPane(page);
        });
        rows->addWidget(row);
        rows_.append(row);
    }
    body->addWidget(column_, 0, Qt::AlignTop);
    page_->addLayout(body, 1);

    connect(&settings_, &SettingsModel::paneChanged, this, [this] {
        markRows();
        showPane();
    });
    relabel();
    markRows();
    showPane();
}

QList<PreferencePage> SettingsPage::panes() const {
    QList<PreferencePage> listed;
    for (const SettingsPane& pane : settingsPanes())
        listed.append(pane.page);
    return listed;
}

void SettingsPage::relabel() {
    title_->setText(L("设置"));
    column_->setAccessibleName(L("设置"));
    const int width = SettingsRules::paneColumnWidth(currentInterfaceLanguage());
    column_->setFixedWidth(width);
    const QList<SettingsPane>& panes = settingsPanes();
    for (int i = 0; i < rows_.size(); ++i) {
        const QString title = LL(rawValue(panes.at(i).page));
        rows_.at(i)->setText(title);
        rows_.at(i)->setAccessibleName(title);
        rows_.at(i)->setToolTip(title);
        rows_.at(i)->fitTo(width);
    }
}

void SettingsPage::markRows() {
    const QList<SettingsPane>& panes = settingsPanes();
    for (int i = 0; i < rows_.size(); ++i)
        rows_.at(i)->setSelected(panes.at(i).page == settings_.pane());
}

void SettingsPage::showPane() {
    // A new scroll area for every pane, so each one starts at its top.
    auto* body = static_cast<QHBoxLayout*>(page_->itemAt(1)->layout());
    QScrollArea* previous = detail_;
    detail_ = new QScrollArea(this);
    detail_->setObjectName(QStringLiteral("settingsDetail"));
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setWidgetResizable(true);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_->viewport()->setAutoFillBackground(false);
    if (previous) {
        // The page is up: the new area takes the old one's place and size and is laid out
        // before its cards arrive, so the scroll bar is decided once, at the final width,
        // rather than first for a default-sized viewport and again passes later.
        delete body->replaceWidget(previous, detail_);
        detail_->setGeometry(previous->geometry());
        previous->hide();
        previous->deleteLater();
        // Shown now, or with the page when it comes back: a language change reaches the page
        // while another page is in front too, and a hidden area would stay hidden then.
        detail_->show();
    } else {
        body->addWidget(detail_, 1);
    }
    auto* stack = new QWidget;
    stack->setAutoFillBackground(false);
    auto* cards = new QVBoxLayout(stack);
    cards->setContentsMargins(0, 0, 4, 0);
    cards->setSpacing(12);
    current_ = nullptr;
    for (const SettingsPane& pane : settingsPanes())
        if (pane.page == settings_.pane()) {
            current_ = pane.make(context_);
            break;
        }
    if (current_)
        cards->addWidget(current_);
    cards->addStretch(1);
    detail_->setWidget(stack);
}

void SettingsPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        relabel();
        showPane(); // the cards are made in the new language
    }
    QWidget::changeEvent(event);
}

} // namespace parvane
