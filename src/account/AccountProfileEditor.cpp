/*
 * Holds the edits of a profile form and sends them through the session in one save. load() fills
 * the fields from the signed-in user, and the setters cut or store the text and announce it with
 * changed(). A chosen picture is bracketed by beginAvatar() and one of setAvatar(),
 * avatarUnreadable() or avatarTooLarge(); until one of these follows, canSave() stays false.
 * save() checks the tags, sends copies of the fields and ends in either saved() or a failure text.
 */
#include "account/AccountProfileEditor.h"

#include "account/AccountSession.h"
#include "platform/DetachedTask.h"
#include "workspace/InterfaceText.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace parvane {

AccountProfileEditor::AccountProfileEditor(AccountSession& account, QObject* parent)
    : QObject(parent), account_(account) {}

// Cuts only between whole graphemes. For "e", a combining accent and "x" with a count of 1, the
// first boundary is 2, so the accent stays with its letter. A text with fewer graphemes makes the
// finder return -1 and comes back whole.
QString AccountProfileEditor::leading(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

int AccountProfileEditor::length(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Boundaries after the start are positive and the end gives -1, so an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

void AccountProfileEditor::load() {
    const std::optional<AccountUser>& user = account_.user();
    if (!user)
        return;
    nickname_ = leading(user->nickname, nicknameLimit);
    bio_ = leading(user->bio, bioLimit);
    tags_ = user->tags.join(QStringLiteral(", "));
    emit changed();
}

void AccountProfileEditor::setNickname(const QString& text) {
    const QString kept = leading(text, nicknameLimit);
    // A cut text is announced too, so that a field showing the longer text takes it back.
    if (kept == nickname_ && kept == text)
        return;
    nickname_ = kept;
    emit changed();
}

void AccountProfileEditor::setBio(const QString& text) {
    // With bio_ already holding 300 characters, a 301st leaves `kept` equal to bio_ but not to
    // `text`, so changed() still fires and the field can drop the extra one.
    const QString kept = leading(text, bioLimit);
    if (kept == bio_ && kept == text)
        return;
    bio_ = kept;
    emit changed();
}

void AccountProfileEditor::setTags(const QString& text) {
    if (text == tags_)
        return;
    tags_ = text;
    emit changed();
}

// Emits even for an unchanged text. Callers reset avatarPending_ or busy_ first, so this one
// signal shows both changes.
void AccountProfileEditor::setFailure(const QString& text) {
    failure_ = text;
    emit changed();
}

void AccountProfileEditor::beginAvatar() {
    avatarPending_ = true;
    emit changed();
}

void AccountProfileEditor::setAvatar(const QString& base64) {
    avatar_ = base64;
    avatarPending_ = false;
    failure_.clear();
    emit changed();
}

void AccountProfileEditor::avatarUnreadable() {
    avatarPending_ = false;
    setFailure(A(QStringLiteral("无法读取头像，请选择 12 MB 以下的图片。"),
                 QStringLiteral("Choose a readable image smaller than 12 MB.")));
}

void AccountProfileEditor::avatarTooLarge() {
    avatarPending_ = false;
    setFailure(A(QStringLiteral("图片太大：头像最多可用 1 亿像素的图片。"),
                 QStringLiteral("This picture is too large: an avatar can be made from at most "
                                "100 megapixels.")));
}

QString AccountProfileEditor::avatarHint() const {
    // Tested before avatar_, since an earlier preview may still be set while the next picture is
    // being made.
    if (avatarPending_)
        return A(QStringLiteral("正在处理图片…"), QStringLiteral("Preparing the picture…"));
    if (avatar_)
        return A(QStringLiteral("预览已更新。保存资料后应用到账号。"),
                 QStringLiteral("Preview updated. Save to apply it to your account."));
    // HEIC is left out: this system cannot read it.
    return A(QStringLiteral("JPG、PNG 或 WebP，12 MB 以下。"),
             QStringLiteral("JPG, PNG or WebP, under 12 MB."));
}

bool AccountProfileEditor::canSave() const {
    // Trimming serves the test alone; save() sends the nickname as it stands.
    return !busy_ && !avatarPending_ && !nickname_.trimmed().isEmpty();
}

// "art，music,, ,x" becomes art, music and x: the split drops the empty piece, and the check after
// trimming drops the one holding a blank. Duplicates are kept.
QStringList AccountProfileEditor::tagList(const QString& text) {
    QString unified = text;
    unified.replace(QChar(0xFF0C), QLatin1Char(','));
    QStringList tags;
    for (const QString& piece : unified.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

// An empty list passes, so a profile can be saved without tags.
bool AccountProfileEditor::tagsAllowed(const QStringList& tags) {
    if (tags.size() > tagCountLimit)
        return false;
    for (const QString& tag : tags)
        if (length(tag) > tagLengthLimit)
            return false;
    return true;
}

void AccountProfileEditor::save() {
    if (!canSave())
        return;
    const QStringList tags = tagList(tags_);
    if (!tagsAllowed(tags)) {
        setFailure(A(QStringLiteral("最多 8 个标签，每个不超过 20 字。"),
                     QStringLiteral("Use up to 8 tags, each no longer than 20 characters.")));
        return;
    }
    busy_ = true;
    failure_.clear();
    emit changed();
    // The values are parameters, not captures: a coroutine keeps its parameters in its own frame,
    // while captures would die with the temporary lambda at the first suspension. Edits made
    // during the save are therefore not part of it.
    [](QPointer<AccountProfileEditor> self, QPointer<AccountSession> account, QString nickname,
       QString bio, QStringList tags, std::optional<QString> avatar) -> DetachedTask {
        if (!account)
            co_return;
        const std::optional<ServiceError> failure =
            co_await account->saveProfile(nickname, bio, tags, avatar);
        // The editor may be closed while the request runs, so its pointer is tested before any
        // member is touched.
        if (!self)
            co_return;
        self->busy_ = false;
        if (failure) {
            self->setFailure(failure->description());
            co_return;
        }
        // busy_ is already false here, so views are up to date before saved() closes the sheet.
        emit self->changed();
        emit self->saved();
    }(QPointer<AccountProfileEditor>(this), QPointer<AccountSession>(&account_), nickname_, bio_,
                                                                     tags, avatar_);
}

} // namespace parvane
