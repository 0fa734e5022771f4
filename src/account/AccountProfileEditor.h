#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

class AccountSession;

/// The profile editor's state and rules: the nickname (at most 40 characters), the bio (at
/// most 300), the tags as typed (commas, up to 8 of at most 20 characters each, checked on
/// save), a newly chosen avatar as base64 JPEG, and the save through the session. Lengths are
/// counted in user-perceived characters. The view turns a picture file into the JPEG (image
/// work belongs to the views) and hands it over with `setAvatar`. Main thread only.
class AccountProfileEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int nicknameLimit = 40;
    static constexpr int bioLimit = 300;
    static constexpr int tagCountLimit = 8;
    static constexpr int tagLengthLimit = 20;

    explicit AccountProfileEditor(AccountSession& account, QObject* parent = nullptr);

    AccountSession& account() const { return account_; }

    /// Takes the signed-in user's nickname, bio and tags (joined with ", "); the avatar and
    /// the failure stay as they are. Without a user the fields stay as they are.
    void load();

    const QString& nickname() const { return nickname_; }
    const QString& bio() const { return bio_; }
    const QString& tags() const { return tags_; }
    const std::optional<QString>& avatar() const { return avatar_; }
    bool busy() const { return busy_; }
    const QString& failure() const { return failure_; }

    /// Keep the first 40 (nickname) or 300 (bio) characters of what was typed or pasted.
    void setNickname(const QString& text);
    void setBio(const QString& text);
    void setTags(const QString& text);

    /// A picture was chosen and is being turned into a JPEG: until it is (or fails), the
    /// profile cannot be saved, so a save never goes without the picture chosen.
    void beginAvatar();
    /// Whether a chosen picture is still being turned into a JPEG.
    bool avatarPending() const { return avatarPending_; }
    /// A picture was turned into a JPEG: it becomes the preview and the failure line goes.
    void setAvatar(const QString& base64);
    /// The chosen file was no readable image under 12 MB; an earlier preview stays.
    void avatarUnreadable();
    /// The chosen picture has more pixels than an avatar is made from.
    void avatarTooLarge();
    /// The line under the avatar button.
    QString avatarHint() const;

    /// Not busy, no chosen picture still being made, and a nickname that is more than blanks.
    bool canSave() const;
    /// Checks the tags, then sends nickname, bio, tags and a new avatar (only when one was
    /// chosen here). `saved` follows a success; a failure stays on the failure line with all
    /// edits kept. Does nothing while `canSave` is false.
    void save();

    /// The tags of `text`: split at "," and "，", trimmed, empty pieces dropped, in order.
    static QStringList tagList(const QString& text);
    /// At most 8 tags of at most 20 characters each.
    static bool tagsAllowed(const QStringList& tags);
    /// The first `count` user-perceived characters of `text`.
    static QString leading(const QString& text, int count);
    /// The number of user-perceived characters of `text`.
    static int length(const QString& text);

signals:
    void changed();
    /// The service took the profile: the sheet closes.
    void saved();

private:
    void setFailure(const QString& text);

    AccountSession& account_;
    QString nickname_;
    QString bio_;
    QString tags_;
    std::optional<QString> avatar_;
    bool busy_ = false;
    bool avatarPending_ = false;
    QString failure_;
};

} // namespace parvane
