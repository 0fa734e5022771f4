/*
 * Builds two independent panes, one with a button that opens the feedback sheet and one that holds
 * the update card. Each reads its enabled state from the settings model once while it is built and
 * again at every sessionChanged. Neither pane stores anything itself.
 */
#include "pages/settings/FeedbackPane.h"

#include "notices/views/UpdateSettings.h"
#include "pages/feedback/FeedbackPage.h"
#include "pages/settings/SettingsCard.h"
#include "widgets/SecondaryText.h"
#include "widgets/SheetHost.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"
#include "workspace/PreferencePage.h"
#include "workspace/SettingsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

FeedbackPane::FeedbackPane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(A(QStringLiteral("用户反馈"), QStringLiteral("Feedback")),
                                  icon(PreferencePage::feedback), this);
    stack->addWidget(card);
    auto* text = new QLabel(
        A(QStringLiteral(
              "提交问题、建议或查看管理员回复。反馈保存在服务器，换设备登录后可继续查看。"),
          QStringLiteral("Send a problem or suggestion, and read replies. Feedback is stored on "
                         "the server so it follows your account.")));
    text->setWordWrap(true);
    TextStyle::callout(text);
    useSecondaryText(text);
    card->add(text);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    open_ = new QPushButton(row);
    open_->setObjectName(QStringLiteral("openFeedback"));
    open_->setText(A(QStringLiteral("打开用户反馈"), QStringLiteral("Open feedback")));
    rowLayout->addWidget(open_);
    rowLayout->addStretch(1);
    card->add(row);

    // The sheet's host is looked up at the click, from the place the pane has in the widget tree
    // by then; during construction the pane may not yet sit in its final window.
    connect(open_, &QPushButton::clicked, this,
            [this] { FeedbackPage::openSheet(context_.account, SheetHost::of(this)); });
    connect(&context_.settings, &SettingsModel::sessionChanged, this, &FeedbackPane::refresh);
    refresh();
}

void FeedbackPane::refresh() {
    open_->setEnabled(context_.settings.feedbackEnabled());
}

UpdatesPane::UpdatesPane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(A(QStringLiteral("软件更新"), QStringLiteral("Software updates")),
                                  icon(PreferencePage::updates), this);
    stack->addWidget(card);
    card_ = new UpdateSettings;
    card->add(card_);
    // One lambda serves both the signal and the first call below, so the card starts in the right
    // state without waiting for a session change. It captures only the pane, which is also the
    // connection's context, so Qt drops the connection when the pane is destroyed.
    auto follow = [this] { card_->setEnabled(context_.settings.updatesEnabled()); };
    connect(&context_.settings, &SettingsModel::sessionChanged, this, follow);
    follow();
}

} // namespace parvane
