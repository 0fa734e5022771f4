#pragma once

#include "account/AccountProfile.h"
#include "account/views/DataTransferSheet.h"
#include "account/views/ProfileEditorSheet.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;

namespace parvane {

class AccountAvatar;
class AccountSession;
class AccountSheetHeader;
class TagChips;

/// The profile sheet (570 × 460): the account's avatar, nickname, short id, e-mail, bio and
/// tags, read from the session whenever its user changes, with the way into the profile
/// editor (the avatar), the data transfer sheet and the sign-out after a confirmation. Its
/// state and rules are `AccountProfile`'s. Escape and "完成" / "Done" clear the session's
/// `showProfile`, which takes the sheet down. Main thread only.
class ProfileSheet : public QDialog {
    Q_OBJECT
public:
    explicit ProfileSheet(AccountSession& account, QWidget* parent = nullptr);

    AccountProfile& profile() { return profile_; }
    QPushButton* avatarButton() const { return avatarButton_; }
    QPushButton* transferButton() const { return transferButton_; }
    QPushButton* signOutButton() const { return signOutButton_; }
    QLabel* bioLabel() const { return bio_; }
    QLabel* tagText() const { return tagText_; }
    TagChips* tagChips() const { return chips_; }
    QWidget* content() const { return content_; }
    ProfileEditorSheet* editor() const { return editor_; }
    DataTransferSheet* transfer() const { return transfer_; }
    QMessageBox* signOutAlert() const { return alert_; }

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void relabel();
    void openEditor();
    void openTransfer();
    void confirmSignOut();

    AccountProfile profile_;
    AccountSheetHeader* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* avatarButton_ = nullptr;
    AccountAvatar* avatar_ = nullptr;
    QLabel* nickname_ = nullptr;
    QLabel* shortId_ = nullptr;
    QLabel* email_ = nullptr;
    QLabel* bio_ = nullptr;
    TagChips* chips_ = nullptr;
    QLabel* tagText_ = nullptr;
    QPushButton* transferButton_ = nullptr;
    QPushButton* signOutButton_ = nullptr;
    QPointer<ProfileEditorSheet> editor_;
    QPointer<DataTransferSheet> transfer_;
    QPointer<QMessageBox> alert_;
};

/// One row of tag chips (capsules, 7 points apart); tells whether it fits its width, so the
/// sheet can show the joined "#tag" text instead.
class TagChips : public QWidget {
    Q_OBJECT
public:
    explicit TagChips(QWidget* parent = nullptr);
    void setTags(const QStringList& tags);
    const QStringList& tags() const { return tags_; }
    /// The width the chips need.
    int neededWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList tags_;
};

} // namespace parvane
