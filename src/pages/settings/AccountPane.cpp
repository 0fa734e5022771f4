/*
 * Creates the account widgets once, in the constructor, and leaves `refresh` to fill them and to
 * show or hide them. `refresh` reads the session's current user each time, at the end of
 * construction and on every `userChanged`, so the pane keeps no copy of the user. The profile
 * button only raises a flag on the session.
 */
#include "pages/settings/AccountPane.h"

#include "account/AccountSession.h"
#include "account/views/AccountAvatar.h"
#include "pages/settings/SettingsCard.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"
#include "workspace/PreferencePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

AccountPane::AccountPane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    card_ = new SettingsCard(A(QStringLiteral("当前账号"), QStringLiteral("Signed-in account")),
                             icon(PreferencePage::account), this);
    stack->addWidget(card_);

    // Avatar and nickname share one container, so `refresh` hides the pair with a single call.
    userRow_ = new QWidget;
    auto* row = new QHBoxLayout(userRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    // The empty user is a placeholder until `refresh` sets the real one.
    avatar_ = new AccountAvatar(AccountUser(), 30, std::nullopt, userRow_);
    nickname_ = new QLabel(userRow_);
    nickname_->setObjectName(QStringLiteral("accountNickname"));
    // Under QLabel's default format, a nickname containing markup could be drawn as rich text
    // instead of as typed.
    nickname_->setTextFormat(Qt::PlainText);
    TextStyle::headline(nickname_);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    row->addWidget(nickname_, 1, Qt::AlignVCenter);
    card_->add(userRow_);
    email_ = new QLabel;
    email_->setObjectName(QStringLiteral("accountEmail"));
    email_->setTextFormat(Qt::PlainText);
    email_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::callout(email_);
    useSecondaryText(email_);
    card_->add(email_);
    // The profile sheet (nickname, bio, avatar, data transfer, sign-out), as the sidebar's
    // account row opens it.
    profile_ = new QPushButton(A(QStringLiteral("查看资料"), QStringLiteral("View profile")));
    profile_->setObjectName(QStringLiteral("openProfile"));
    profile_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(profile_, &QPushButton::clicked, this,
            [this] { context_.account.setShowProfile(true); });
    card_->add(profile_);

    connect(&context_.account, &AccountSession::userChanged, this, &AccountPane::refresh);
    // Comes last because `refresh` dereferences widgets created above.
    refresh();
}

void AccountPane::refresh() {
    const std::optional<AccountUser>& user = context_.account.user();
    userRow_->setVisible(user.has_value());
    email_->setVisible(user.has_value());
    profile_->setVisible(user.has_value());
    // Without a user the hidden widgets keep their last contents; the next call with a user
    // overwrites all three.
    if (!user)
        return;
    avatar_->setUser(*user);
    nickname_->setText(user->nickname);
    email_->setText(user->email);
}

} // namespace parvane
