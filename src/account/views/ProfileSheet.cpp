/*
 * Shows the signed-in account in a fixed-size sheet and leads to the profile editor, the data
 * transfer sheet and signing out. refresh() copies the user's values into widgets made once in the
 * constructor; it runs when the session reports a changed user and at the end of relabel(), since
 * some of its texts depend on the language. Tags are drawn as a single row of chips when they fit,
 * and otherwise appear as wrapped text. The child dialogs open without blocking, and their
 * pointers keep a second one of the same kind from opening.
 */
#include "account/views/ProfileSheet.h"

#include "account/AccountSession.h"
#include "account/views/AccountAvatar.h"
#include "account/views/AccountSheetHeader.h"
#include "account/views/DataTransferSheet.h"
#include "account/views/ProfileEditorSheet.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parvane {
namespace {

// A base font sized in pixels reports -1 points and is returned unscaled.
QFont scaledFont(const QFont& base, double factor) {
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Both the measuring and the painting of the chips use this gap, so they must keep sharing it.
constexpr int chipSpacing = 7;

} // namespace

TagChips::TagChips(QWidget* parent) : QWidget(parent) {
    setFont(scaledFont(font(), 0.85));
    // Ignoring the horizontal hint keeps a long row of tags from asking for more width than the
    // content has. The fixed height comes from sizeHint().
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TagChips::setTags(const QStringList& tags) {
    tags_ = tags;
    // New tags change the size hint, which the layout has to hear about, and the picture, which
    // needs a repaint; neither call does the other's work.
    updateGeometry();
    update();
}

// Measures the row just as paintEvent() lays it out: the text plus 18 pixels of padding for each
// chip, and a gap before every chip but the first. Texts of 30 and 40 pixels give 48 + 58 + 7 =
// 113. If one of the two changes alone, refresh() decides wrongly whether the chips fit.
int TagChips::neededWidth() const {
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& tag : tags_)
        width += metrics.horizontalAdvance(tag) + 18 + (width ? chipSpacing : 0);
    return width;
}

// The 10 pixels added to the text height must match the capsule height in paintEvent(), or the
// chips would be cut off or leave a gap below.
QSize TagChips::sizeHint() const {
    return QSize(neededWidth(), QFontMetrics(font()).height() + 10);
}

void TagChips::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    // The capsule is a faint tint of the text colour, so it stays visible on light and dark
    // palettes without colours of its own.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08f);
    int x = 0;
    const int height = metrics.height() + 10;
    for (const QString& tag : tags_) {
        const int width = metrics.horizontalAdvance(tag) + 18;
        QPainterPath capsule;
        // A radius of half the height makes the ends full half circles.
        capsule.addRoundedRect(QRectF(x, 0, width, height), height / 2.0, height / 2.0);
        p.fillPath(capsule, fill);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(x, 0, width, height), Qt::AlignCenter, tag);
        // With the 30 and 40 pixel texts, the second chip starts at 48 + 7 = 55 and ends at 113,
        // the width that neededWidth() reports.
        x += width + chipSpacing;
    }
}

ProfileSheet::ProfileSheet(AccountSession& account, QWidget* parent)
    : QDialog(parent), profile_(account) {
    setObjectName(QStringLiteral("profileSheet"));
    setWindowModality(Qt::WindowModal);
    // The width of 570 is repeated in refresh(), which works out the room for the chips from it;
    // change both together.
    setFixedSize(570, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new AccountSheetHeader(this);
    connect(header_, &AccountSheetHeader::closeRequested, this, &ProfileSheet::reject);
    column->addWidget(header_);
    column->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long texts wrap and the sheet scrolls
    // vertically, with no horizontal bar.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(scroll_);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(24);

    auto* identity = new QHBoxLayout;
    identity->setSpacing(18);
    avatarButton_ = new QPushButton(content_);
    avatarButton_->setObjectName(QStringLiteral("avatarButton"));
    avatarButton_->setFlat(true);
    avatarButton_->setFixedSize(76, 76);
    // The style removes the border and padding so that the 76 pixel avatar can fill the 76 pixel
    // button.
    avatarButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    avatarButton_->setCursor(Qt::PointingHandCursor);
    const AccountUser none;
    // The avatar is a child of the button and covers it. Without a user it starts from an empty
    // one, and refresh() supplies the real user later.
    avatar_ = new AccountAvatar(account.user().value_or(none), 76, std::nullopt, avatarButton_);
    // Mouse events pass through the picture to the button beneath, which would otherwise not
    // receive the click.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(avatarButton_, &QPushButton::clicked, this, &ProfileSheet::openEditor);
    identity->addWidget(avatarButton_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(6);
    nickname_ = plainLabel(content_);
    nickname_->setFont(sheetTitleFont(font()));
    nickname_->setWordWrap(true);
    // Limits the nickname to two lines plus 2 pixels, so a very long one cannot push the rest of
    // the content down; a line spacing of 30 gives 62.
    nickname_->setMaximumHeight(QFontMetrics(nickname_->font()).lineSpacing() * 2 + 2);
    names->addWidget(nickname_);
    shortId_ = plainLabel(content_);
    // The family comes from the system's fixed-width font, while the size follows the sheet's own
    // font so that it matches the text around it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(scaledFont(font(), 0.85).pointSizeF());
    shortId_->setFont(mono);
    shortId_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    useSecondaryText(shortId_);
    names->addWidget(shortId_);
    email_ = plainLabel(content_);
    email_->setFont(scaledFont(font(), 0.95));
    email_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    useSecondaryText(email_);
    names->addWidget(email_);
    identity->addLayout(names, 1);
    stack->addLayout(identity);

    bio_ = plainLabel(content_);
    bio_->setObjectName(QStringLiteral("bio"));
    bio_->setWordWrap(true);
    bio_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(bio_);

    chips_ = new TagChips(content_);
    stack->addWidget(chips_);
    tagText_ = plainLabel(content_);
    tagText_->setFont(scaledFont(font(), 0.95));
    tagText_->setWordWrap(true);
    useSecondaryText(tagText_);
    stack->addWidget(tagText_);
    // The stretch takes the spare height, which keeps a short profile at the top instead of spread
    // over the sheet.
    stack->addStretch(1);
    stack->addSpacing(12);
    scroll_->setWidget(content_);
    column->addWidget(scroll_, 1);

    column->addWidget(divider(this));
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(22, 10, 22, 12);
    transferButton_ = new QPushButton(this);
    transferButton_->setObjectName(QStringLiteral("transferButton"));
    transferButton_->setFlat(true);
    transferButton_->setFont(scaledFont(font(), 0.95));
    connect(transferButton_, &QPushButton::clicked, this, &ProfileSheet::openTransfer);
    actions->addWidget(transferButton_);
    actions->addStretch(1);
    signOutButton_ = new QPushButton(this);
    signOutButton_->setObjectName(QStringLiteral("signOutButton"));
    signOutButton_->setFlat(true);
    signOutButton_->setFont(scaledFont(font(), 0.95));
    connect(signOutButton_, &QPushButton::clicked, this, &ProfileSheet::confirmSignOut);
    actions->addWidget(signOutButton_);
    column->addLayout(actions);

    // A change of the user, such as one made while this sheet is open, shows at once without
    // reopening it.
    connect(&account, &AccountSession::userChanged, this, &ProfileSheet::refresh);
    relabel();
}

void ProfileSheet::relabel() {
    header_->setTitle(A(QStringLiteral("个人主页"), QStringLiteral("Your account")));
    setWindowTitle(A(QStringLiteral("个人主页"), QStringLiteral("Your account")));
    header_->relabel();
    avatarButton_->setToolTip(A(QStringLiteral("编辑个人资料"), QStringLiteral("Edit profile")));
    avatarButton_->setAccessibleName(
        A(QStringLiteral("编辑头像与个人资料"), QStringLiteral("Edit avatar and profile")));
    transferButton_->setText(
        A(QStringLiteral("本机数据迁移"), QStringLiteral("Local data transfer")));
    // The icon is drawn in the palette's button text colour, so it has to be made again after a
    // palette change and not just after a language change.
    transferButton_->setIcon(
        symbolIcon(QStringLiteral("externaldrive"), palette().color(QPalette::ButtonText), 16));
    signOutButton_->setText(A(QStringLiteral("退出账号"), QStringLiteral("Sign out")));
    // The bio placeholder and the joined tags are produced by AccountProfile, so they are fetched
    // again along with the other texts.
    refresh();
}

void ProfileSheet::refresh() {
    const std::optional<AccountUser>& user = profile_.account().user();
    // Without a user only the header and the divider remain.
    scroll_->setVisible(user.has_value());
    // The fields keep their old values here, which does not show because the scroll area that
    // holds them is hidden.
    if (!user)
        return;
    // refresh() also runs for language and palette changes, where the user is the same and the
    // avatar need not be given it again.
    if (avatar_->user() != *user)
        avatar_->setUser(*user);
    nickname_->setText(user->nickname);
    shortId_->setText(AccountProfile::shortId(user->id));
    email_->setText(user->email);
    const bool placeholder = user->bio.isEmpty();
    bio_->setText(placeholder ? AccountProfile::bioPlaceholder() : user->bio);
    // Starting from the sheet's palette each time removes the muted placeholder colour once a real
    // bio arrives.
    QPalette palette = this->palette();
    if (placeholder)
        palette.setColor(QPalette::WindowText, secondaryColor(palette));
    bio_->setPalette(palette);
    chips_->setTags(user->tags);
    tagText_->setText(AccountProfile::joinedTags(user->tags));
    // The chips when they fit the content's width, else the joined text.
    const int available = 570 - 2 * 28;
    // The room is 570 - 56 = 514 pixels, the sheet's width less both side margins. A row of 514 is
    // drawn as chips, one of 515 becomes text. With no tags both widgets are hidden.
    const bool fits = chips_->neededWidth() <= available;
    chips_->setVisible(!user->tags.isEmpty() && fits);
    tagText_->setVisible(!user->tags.isEmpty() && !fits);
}

void ProfileSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QDialog::changeEvent(event);
}

// The Done button and Escape both end here, so the session's flag is cleared whichever way the
// sheet is dismissed. Closing the sheet by a path that skips this would leave the session
// believing the profile is still shown.
void ProfileSheet::reject() {
    profile_.account().setShowProfile(false);
    QDialog::reject();
}

void ProfileSheet::openEditor() {
    // A click while the editor is open does nothing.
    if (editor_)
        return;
    editor_ = new ProfileEditorSheet(profile_.account(), this);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and makes the editor modal to this sheet; no result is needed, since
    // a saved profile comes back through userChanged.
    editor_->open();
}

void ProfileSheet::openTransfer() {
    // As with the editor, a single transfer sheet at a time; it deletes itself on closing.
    if (transfer_)
        return;
    transfer_ = new DataTransferSheet(profile_.account(), this);
    transfer_->setAttribute(Qt::WA_DeleteOnClose);
    transfer_->open();
}

void ProfileSheet::confirmSignOut() {
    if (alert_)
        return;
    alert_ = new QMessageBox(this);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setTextFormat(Qt::PlainText);
    alert_->setText(A(QStringLiteral("退出账号？"), QStringLiteral("Sign out?")));
    alert_->setInformativeText(
        A(QStringLiteral("本机记录会保留。重新登录这个账号即可查看。"),
          QStringLiteral("Local data is kept. Sign in to this account again to restore access.")));
    // As the one button with the reject role, this is also what Escape presses.
    alert_->addButton(A(QStringLiteral("取消"), QStringLiteral("Cancel")), QMessageBox::RejectRole);
    QPushButton* out = alert_->addButton(A(QStringLiteral("退出"), QStringLiteral("Sign out")),
                                         QMessageBox::AcceptRole);
    // The clicked button is compared with the confirming one, so cancelling closes the box and
    // changes nothing. Naming the sheet as context drops the connection if the sheet is destroyed
    // first.
    connect(alert_, &QMessageBox::buttonClicked, this, [this, out](QAbstractButton* button) {
        if (button == out)
            profile_.signOut();
    });
    alert_->open();
}

} // namespace parvane
