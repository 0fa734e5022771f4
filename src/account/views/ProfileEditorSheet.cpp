/*
 * Edits the nickname, bio, tags and avatar of the current account through editor_, which holds the
 * values and decides what is allowed. Text typed into a field goes to the editor, whose changed
 * signal runs update() to copy the accepted values and the busy state back to the widgets. A
 * chosen picture is decoded on a pool thread and its result is queued back to the main thread,
 * where avatarChoice_ tells whether it is still wanted. The saved signal closes the sheet through
 * accept(), while every dismissal goes through reject(), which refuses when the editor is busy.
 */
#include "account/views/ProfileEditorSheet.h"

#include "account/AccountSession.h"
#include "account/views/AccountAvatar.h"
#include "account/views/AccountSheetHeader.h"
#include "account/views/AvatarPicture.h"
#include "widgets/FileChooser.h"
#include "widgets/HeaderBar.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace parvane {
namespace {

QLabel* fieldLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // A pixel-sized font has no point size to scale and is left as it is; 10 points become 9.5.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.95);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QVBoxLayout* fieldStack(QLabel* label, QWidget* field) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(7);
    stack->addWidget(label);
    stack->addWidget(field);
    label->setBuddy(field); // the label names the field for assistive technology
    return stack;
}

} // namespace

ProfileEditorSheet::ProfileEditorSheet(AccountSession& account, QWidget* parent)
    : QDialog(parent), editor_(account) {
    setObjectName(QStringLiteral("profileEditor"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(20);

    auto* header = new HeaderBar(sheetTitleFont(font()), this);
    title_ = header->title();
    cancel_ = header->addButton();
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &ProfileEditorSheet::reject);
    column->addWidget(header);

    auto* avatarRow = new QHBoxLayout;
    avatarRow->setSpacing(18);
    // Without a user the avatar is built from an empty one and hidden below, so the pointer is
    // valid for update() in either case.
    avatar_ = new AccountAvatar(account.user().value_or(AccountUser()), 84, std::nullopt, this);
    avatarRow->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* avatarSide = new QVBoxLayout;
    avatarSide->setSpacing(7);
    choose_ = new QPushButton(this);
    choose_->setAutoDefault(false);
    connect(choose_, &QPushButton::clicked, this, &ProfileEditorSheet::chooseAvatar);
    avatarSide->addWidget(choose_, 0, Qt::AlignLeft);
    hint_ = new QLabel(this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    TextStyle::caption(hint_, false);
    useSecondaryText(hint_);
    avatarSide->addWidget(hint_);
    avatarRow->addLayout(avatarSide, 1);
    column->addLayout(avatarRow);
    avatar_->setVisible(account.user().has_value());

    nicknameLabel_ = fieldLabel(this);
    nickname_ = new QLineEdit(this);
    column->addLayout(fieldStack(nicknameLabel_, nickname_));
    bioLabel_ = fieldLabel(this);
    bio_ = new QPlainTextEdit(this);
    // Tab moves on to the tags field instead of inserting a tab character into the bio.
    bio_->setTabChangesFocus(true);
    // The field's height runs from three to five lines plus 12 pixels; a line spacing of 20 gives
    // 72 to 112.
    const int line = QFontMetrics(bio_->font()).lineSpacing();
    bio_->setMinimumHeight(line * 3 + 12);
    bio_->setMaximumHeight(line * 5 + 12);
    column->addLayout(fieldStack(bioLabel_, bio_));
    tagsLabel_ = fieldLabel(this);
    tags_ = new QLineEdit(this);
    column->addLayout(fieldStack(tagsLabel_, tags_));

    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("failure"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    column->addWidget(failure_);

    auto* bottom = new QHBoxLayout;
    progress_ = TextStyle::spinner(this);
    bottom->addWidget(progress_, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    save_ = new QPushButton(this);
    // Return in a single-line field presses Save, which is why the other two buttons give up
    // auto-default. While the button is disabled, Return does nothing through it.
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, &editor_, &AccountProfileEditor::save);
    bottom->addWidget(save_);
    column->addLayout(bottom);

    // The fields are filled before their signals are connected, so loading the profile does not
    // reach the editor as if the user had typed it.
    editor_.load();
    nickname_->setText(editor_.nickname());
    bio_->setPlainText(editor_.bio());
    tags_->setText(editor_.tags());
    // Any change of the text, also one an assistive tool makes through the accessible
    // interface (which edits no keystroke), reaches the model; its own text set back is a no-op.
    connect(nickname_, &QLineEdit::textChanged, &editor_, &AccountProfileEditor::setNickname);
    connect(tags_, &QLineEdit::textChanged, &editor_, &AccountProfileEditor::setTags);
    // This signal carries no text, unlike that of the line edits, so the handler fetches it from
    // the field.
    connect(bio_, &QPlainTextEdit::textChanged, this,
            [this] { editor_.setBio(bio_->toPlainText()); });
    connect(&editor_, &AccountProfileEditor::changed, this, &ProfileEditorSheet::update);
    // Connected straight to accept(), so a successful save does not pass through reject() and its
    // busy check.
    connect(&editor_, &AccountProfileEditor::saved, this, &QDialog::accept);
    relabel();
}

void ProfileEditorSheet::relabel() {
    title_->setText(A(QStringLiteral("编辑个人资料"), QStringLiteral("Edit profile")));
    setWindowTitle(title_->text());
    cancel_->setText(A(QStringLiteral("取消"), QStringLiteral("Cancel")));
    choose_->setText(A(QStringLiteral("选择头像"), QStringLiteral("Choose avatar")));
    nicknameLabel_->setText(A(QStringLiteral("昵称"), QStringLiteral("Nickname")));
    // The placeholder repeats the label's text, so the label has to be set first; the window title
    // depends on the heading above in the same way.
    nickname_->setPlaceholderText(nicknameLabel_->text());
    bioLabel_->setText(A(QStringLiteral("简介"), QStringLiteral("Bio")));
    bio_->setPlaceholderText(
        A(QStringLiteral("最多 300 字"), QStringLiteral("Up to 300 characters")));
    tagsLabel_->setText(A(QStringLiteral("标签"), QStringLiteral("Tags")));
    tags_->setPlaceholderText(A(QStringLiteral("用逗号分隔，最多 8 个"),
                                QStringLiteral("Separate with commas, up to 8 tags")));
    save_->setText(A(QStringLiteral("保存资料"), QStringLiteral("Save profile")));
    // The avatar hint and the failure text come from the editor and are fetched again here, and
    // the sheet takes a new height for the new texts.
    update();
}

void ProfileEditorSheet::update() {
    // A field keeps only what the limits allow: put the kept text back when it was cut.
    if (nickname_->text() != editor_.nickname())
        nickname_->setText(editor_.nickname());
    if (bio_->toPlainText() != editor_.bio()) {
        // Without the blocker, replacing the text would call setBio() from inside this update.
        // setPlainText() also puts the cursor at the start, so it is moved to the end, where
        // someone typing past the limit would expect to continue. The comparison above keeps the
        // cursor where it is while the texts agree.
        const QSignalBlocker block(bio_);
        bio_->setPlainText(editor_.bio());
        bio_->moveCursor(QTextCursor::End);
    }
    avatar_->setPreview(editor_.avatar());
    hint_->setText(editor_.avatarHint());
    failure_->setText(editor_.failure());
    failure_->setVisible(!editor_.failure().isEmpty());
    QPalette palette = failure_->palette();
    palette.setColor(QPalette::WindowText, failureColor(this->palette()));
    failure_->setPalette(palette);
    // While the editor is busy the spinner shows and Cancel and the avatar button are off. Whether
    // Save is on is left to canSave().
    progress_->setVisible(editor_.busy());
    cancel_->setEnabled(!editor_.busy());
    choose_->setEnabled(!editor_.busy());
    save_->setEnabled(editor_.canSave());
    // The height follows the content at the fixed width.
    layout()->activate();
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : layout()->totalSizeHint().height());
}

void ProfileEditorSheet::chooseAvatar() {
    const QPointer<ProfileEditorSheet> self(this);
    FileRequest request;
    request.title = A(QStringLiteral("选择头像"), QStringLiteral("Choose avatar"));
    // The formats this system's Qt reads: it has no HEIF plugin, so HEIC is not offered.
    request.nameFilters = {A(QStringLiteral("图片"), QStringLiteral("Images")) +
                           QStringLiteral(" (*.png *.jpg *.jpeg *.webp)")};
    // The chooser can answer after the sheet has been destroyed, so the guarded pointer is tested
    // first; an empty path leaves the current avatar and the choice number untouched.
    FileChooser::current()->openFile(this, request, [self](std::optional<QString> path) {
        if (self && path)
            self->avatarChosen(*path);
    });
}

void ProfileEditorSheet::avatarChosen(const QString& path) {
    // A large photo takes a while to decode: that happens on a worker thread, and only the
    // answer to the latest choice is taken.
    const QPointer<ProfileEditorSheet> self(this);
    // Each choice takes the next number and its worker carries a copy. If picture 1 is still
    // decoding when picture 2 is chosen, the counter stands at 2 and the answer numbered 1 is
    // dropped, whichever finishes first.
    const int choice = ++avatarChoice_;
    editor_.beginAvatar();
    // The worker copies the guarded pointer but does not use the sheet, which belongs to the main
    // thread and may be destroyed meanwhile.
    QThreadPool::globalInstance()->start([self, path, choice] {
        // jpeg() fails in the same way for an oversized picture and for a broken one, so the size
        // is asked separately to give the user the right message.
        const bool tooLarge = AvatarPicture::tooManyPixels(path);
        const std::optional<QByteArray> jpeg = tooLarge ? std::nullopt : AvatarPicture::jpeg(path);
        // The application object is the target because it outlives the sheet and lives on the main
        // thread. The queued call runs there, so the pointer test, the choice test and the use of
        // the sheet cannot be interrupted by its destruction.
        QMetaObject::invokeMethod(
            qApp,
            [self, choice, tooLarge, jpeg] {
                if (self && choice == self->avatarChoice_)
                    self->avatarMade(tooLarge, jpeg);
            },
            Qt::QueuedConnection);
    });
}

void ProfileEditorSheet::avatarMade(bool tooLarge, const std::optional<QByteArray>& jpeg) {
    // This test comes first because an oversized picture also arrives without JPEG bytes and would
    // otherwise be reported as unreadable.
    if (tooLarge) {
        editor_.avatarTooLarge();
        return;
    }
    if (!jpeg) {
        editor_.avatarUnreadable();
        return;
    }
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    editor_.setAvatar(QString::fromLatin1(jpeg->toBase64()));
}

// Cancel, Escape and closing the window all arrive here, so one check covers them. QDialog ignores
// a close event when the dialog is still visible after reject().
void ProfileEditorSheet::reject() {
    if (editor_.busy())
        return; // a save under way cannot be dismissed
    QDialog::reject();
}

// The failure colour depends on the palette, and relabel() reaches it through update().
void ProfileEditorSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QDialog::changeEvent(event);
}

} // namespace parvane
