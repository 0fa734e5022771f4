#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace parvane {

class AccountAvatar;
class SettingsCard;

/// The account pane: one card naming the signed-in account: its avatar (30 points) and
/// nickname, then its e-mail address. Without a user the card shows its heading only. It
/// follows the session, so a new nickname, address or avatar shows at once.
class AccountPane : public QWidget {
    Q_OBJECT
public:
    explicit AccountPane(SettingsContext& context, QWidget* parent = nullptr);

    SettingsCard* card() const { return card_; }
    AccountAvatar* avatar() const { return avatar_; }
    QLabel* nickname() const { return nickname_; }
    QLabel* email() const { return email_; }

private:
    void refresh();

    SettingsContext& context_;
    SettingsCard* card_ = nullptr;
    QWidget* userRow_ = nullptr;
    AccountAvatar* avatar_ = nullptr;
    QLabel* nickname_ = nullptr;
    QLabel* email_ = nullptr;
    QPushButton* profile_ = nullptr;
};

} // namespace parvane
