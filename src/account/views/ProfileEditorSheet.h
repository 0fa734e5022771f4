#pragma once

#include "account/AccountProfileEditor.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace parvane {

class AccountAvatar;
class AccountSession;

/// The profile editor sheet (520 points wide): the avatar with "选择头像" / "Choose avatar",
/// the nickname, bio and tags fields, the failure line and "保存资料" / "Save profile". Its
/// state and rules are `AccountProfileEditor`'s; a chosen picture is turned into the avatar
/// JPEG here (`AvatarPicture`) through the file chooser. It closes after a successful save;
/// while a save runs it cannot be dismissed. Main thread only.
class ProfileEditorSheet : public QDialog {
    Q_OBJECT
public:
    explicit ProfileEditorSheet(AccountSession& account, QWidget* parent = nullptr);

    AccountProfileEditor& editor() { return editor_; }
    QLineEdit* nicknameField() const { return nickname_; }
    QPlainTextEdit* bioField() const { return bio_; }
    QLineEdit* tagsField() const { return tags_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* failureLabel() const { return failure_; }
    QLabel* hintLabel() const { return hint_; }
    AccountAvatar* avatar() const { return avatar_; }

    /// Opens the file chooser and takes the picture (`chooseAvatar()`).
    void chooseAvatar();
    /// Decodes the picture on a worker thread; the answer arrives on the main thread.
    void avatarChosen(const QString& path);

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabel();
    void update();

    void avatarMade(bool tooLarge, const std::optional<QByteArray>& jpeg);

    AccountProfileEditor editor_;
    int avatarChoice_ = 0; ///< the latest picture chosen; earlier decodes are dropped
    QLabel* title_ = nullptr;
    QPushButton* cancel_ = nullptr;
    AccountAvatar* avatar_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* nicknameLabel_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLabel* bioLabel_ = nullptr;
    QPlainTextEdit* bio_ = nullptr;
    QLabel* tagsLabel_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QLabel* failure_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace parvane
