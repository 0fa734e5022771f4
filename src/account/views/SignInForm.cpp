/*
 * Lays out one step of the sign-in flow and keeps its widgets in line with the `AccountLogin`
 * model. The constructor reads the model's step and mode once and builds a column to match,
 * storing in `parts_` the widgets that change later. Typed text goes to the model through setters,
 * and clicks call the model's transitions. `refresh()` carries state the other way, but adds and
 * removes no widgets, so another step, mode or challenge image needs a new form. Call `refresh()`
 * after construction, since the notice, error and resend texts start out empty.
 */
#include "account/views/SignInForm.h"

#include "account/views/SignInWidgets.h"
#include "platform/Clock.h"
#include "workspace/InterfaceText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Works on a copy of `base`, so family and style carry over and only size and weight change. A
// call without a weight resets the font to Normal, even when `base` was heavier.
QFont sized(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

constexpr int calloutPixels = 13;
constexpr int captionPixels = 11;

// The palette is copied, changed and set back because a widget hands out its palette read-only.
// Pass `wrap` as false for a caption that must stay on one line.
QLabel* textLabel(const QString& text, QWidget* parent, int pixels, bool secondary,
                  bool wrap = true) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // service texts are never rich text
    label->setWordWrap(wrap);
    label->setFont(sized(label->font(), pixels));
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, fadedTextColor(palette));
        label->setPalette(palette);
    }
    return label;
}

// Asks for a non-secondary label because the faded colour would be overwritten at once: both are
// written to the `WindowText` role. The error icon in `buildColumn` repeats this same red, so
// change the two together.
QLabel* redLabel(const QString& text, QWidget* parent, int pixels) {
    QLabel* label = textLabel(text, parent, pixels, false);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x2B));
    label->setPalette(palette);
    return label;
}

} // namespace

// Makes a push button that reads as a line of text. The caller still has to connect it and put it
// into a layout; until then it is merely a child of the form.
QPushButton* SignInForm::linkButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(sized(button->font(), captionPixels));
    // The style sheet sets no text colour, which leaves that to the palette's `ButtonText` set
    // below.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, fadedTextColor(palette));
    button->setPalette(palette);
    // Maximum width stops the column from stretching the button, so the clickable area ends with
    // the text instead of running across the form.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

// The mode matters on the address and new-password steps; elsewhere the step alone decides. On the
// address step, the password and email modes share the "Welcome back" heading. The switch has no
// default, so a compiler can warn when a step is added without a title; the empty string after it
// covers a value outside the enum.
QString SignInForm::title() const {
    switch (login_.step()) {
    case LoginStep::address:
        if (login_.mode() == LoginMode::registration)
            return A(QStringLiteral("创建你的账号"), QStringLiteral("Create your account"));
        if (login_.mode() == LoginMode::reset)
            return A(QStringLiteral("找回密码"), QStringLiteral("Recover your account"));
        return A(QStringLiteral("欢迎回来"), QStringLiteral("Welcome back"));
    case LoginStep::password:
        return A(QStringLiteral("输入密码"), QStringLiteral("Enter your password"));
    case LoginStep::human:
        return A(QStringLiteral("安全验证"), QStringLiteral("Security check"));
    case LoginStep::code:
        return A(QStringLiteral("查看你的邮箱"), QStringLiteral("Check your inbox"));
    case LoginStep::newPassword:
        if (login_.mode() == LoginMode::registration)
            return A(QStringLiteral("设置密码"), QStringLiteral("Create a password"));
        return A(QStringLiteral("设置新密码"), QStringLiteral("Set a new password"));
    case LoginStep::recovery:
        return A(QStringLiteral("选择登录方式"), QStringLiteral("Find your way back"));
    }
    return {};
}

// Names what the button will do next where that differs from moving on. On the human step,
// password mode gives "Verify and sign in" and the other modes give "Send code". On the code step,
// email mode gives "Sign in", while registration and reset break out to "Continue", as a new
// password still has to be chosen.
QString SignInForm::primaryTitle() const {
    const LoginMode mode = login_.mode();
    switch (login_.step()) {
    case LoginStep::human:
        if (mode == LoginMode::password)
            return A(QStringLiteral("验证并登录"), QStringLiteral("Verify and sign in"));
        return A(QStringLiteral("发送验证码"), QStringLiteral("Send code"));
    case LoginStep::code:
        if (mode == LoginMode::email)
            return A(QStringLiteral("登录"), QStringLiteral("Sign in"));
        break;
    case LoginStep::newPassword:
        if (mode == LoginMode::registration)
            return A(QStringLiteral("创建账号"), QStringLiteral("Create account"));
        return A(QStringLiteral("重置密码"), QStringLiteral("Reset password"));
    case LoginStep::address:
    case LoginStep::password:
    case LoginStep::recovery:
        break;
    }
    return A(QStringLiteral("下一步"), QStringLiteral("Continue"));
}

// Adds the parts from top to bottom, so the order of the calls is the order on screen. Parts that
// a step lacks are not created, which is why `refresh()` tests the pointers in `parts_` before
// using them.
void SignInForm::buildColumn(QVBoxLayout* column) {
    QWidget* parent = this;
    const LoginStep step = login_.step();

    // The address step is the start of the flow and gets no way back.
    if (step != LoginStep::address) {
        QPushButton* back = linkButton(A(QStringLiteral("返回"), QStringLiteral("Back")),
                                       QStringLiteral("backButton"));
        back->setIcon(
            accountSymbol(QStringLiteral("chevron.left"), fadedTextColor(back->palette()), 12));
        connect(back, &QPushButton::clicked, this, [this] { login_.back(); });
        column->addWidget(back);
    }

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(9);
    // The 7 at the bottom adds to the column's spacing of 20, leaving 27 between the title block
    // and what follows it.
    titleBlock->setContentsMargins(0, 0, 0, 7);
    QLabel* heading = textLabel(title(), parent, 29, false);
    heading->setObjectName(QStringLiteral("titleLabel"));
    // `textLabel` takes no weight, so the font is set a second time to make the heading DemiBold.
    heading->setFont(sized(heading->font(), 29, QFont::DemiBold));
    titleBlock->addWidget(heading);
    // The address step shows a fixed sentence; later steps show the address being used, which
    // `refresh()` keeps current. The text is selectable so that the address can be copied.
    parts_.subtitle =
        textLabel(step == LoginStep::address
                      ? A(QStringLiteral("用邮箱继续，记录留在你自己的设备。"),
                          QStringLiteral("Continue with email. Your records stay on your device."))
                      : login_.normalizedEmail(),
                  parent, calloutPixels, true);
    parts_.subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    parts_.subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleBlock->addWidget(parts_.subtitle);
    column->addLayout(titleBlock);

    buildFields(column);

    // Stays in the column for the whole life of the form, empty at first. `refresh()` fills it and
    // hides it when there is no notice, so that it leaves no gap.
    parts_.notice = textLabel(QString(), parent, calloutPixels, true);
    parts_.notice->setObjectName(QStringLiteral("noticeLabel"));
    column->addWidget(parts_.notice);

    // Icon and text share one container, so a single `setVisible` in `refresh()` shows or hides
    // them together.
    parts_.error = new QWidget(parent);
    auto* errorRow = new QHBoxLayout(parts_.error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    auto* errorIcon = new QLabel(parts_.error);
    errorIcon->setPixmap(
        accountSymbol(QStringLiteral("exclamationmark.circle"), QColor(0xD7, 0x26, 0x2B), 14));
    errorIcon->setAlignment(Qt::AlignTop);
    parts_.errorText = redLabel(QString(), parts_.error, calloutPixels);
    parts_.errorText->setObjectName(QStringLiteral("errorLabel"));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(parts_.errorText, 1);
    column->addWidget(parts_.error);

    // After a refusal for an address that has no account: the way on to creating one.
    if (step == LoginStep::human || step == LoginStep::code) {
        // Created on both steps regardless of any refusal; `refresh()` shows it just while
        // `offersRegistration()` holds.
        parts_.registerInstead =
            new QPushButton(A(QStringLiteral("用此邮箱创建账号"),
                              QStringLiteral("Create an account with this email")),
                            parent);
        parts_.registerInstead->setObjectName(QStringLiteral("registerInsteadButton"));
        parts_.registerInstead->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(parts_.registerInstead, &QPushButton::clicked, this,
                [this] { login_.registerInstead(); });
        column->addWidget(parts_.registerInstead);
    }

    // The recovery step is answered by clicking one of its two choice rows, so it has no primary
    // button. `parts_.primary` then stays null, and the users of it check for that.
    if (step != LoginStep::recovery) {
        parts_.primary = new PrimaryButton(parent);
        parts_.primary->setObjectName(QStringLiteral("primaryButton"));
        parts_.primary->setText(primaryTitle());
        connect(parts_.primary, &QAbstractButton::clicked, this, &SignInForm::advance);
        column->addWidget(parts_.primary);
    }

    buildLinks(column);

    column->addSpacing(8);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette faint = line->palette();
    // `lighter(140)` makes the already faded text colour 40 percent brighter, so the rule stands
    // back from the text around it.
    faint.setColor(QPalette::WindowText, fadedTextColor(faint).lighter(140));
    line->setPalette(faint);
    column->addWidget(line);
    column->addWidget(textLabel(
        A(QStringLiteral(
              "历史、摘要、追问和单词本按账号保存在本机。切换账号不会合并记录；换设备需手"
              "动导出、导入。服务器仅临时处理翻译与 AI 请求，不保存这些内容。"),
          QStringLiteral("History, summaries, follow-ups and vocabulary stay locally in separate "
                         "account folders. Switching accounts does not merge records. Export and "
                         "import to move devices. The server processes translation and AI "
                         "requests temporarily without storing their content.")),
        parent, captionPixels, true));
}

// Adds a captioned line edit and wires it to the model. `setter` is a pointer to an `AccountLogin`
// member function, called on `login_` with the whole text at each change. If `row` is given, it
// may already hold widgets but must not belong to another layout, because `group` takes it over.
// The caller stores the returned field in `parts_`; without that, `refresh()` and
// `focusFirstField()` do not reach it.
QLineEdit* SignInForm::addField(QVBoxLayout* column, const QString& label,
                                const QString& placeholder, bool secret, const QString& name,
                                void (AccountLogin::*setter)(const QString&), QBoxLayout* row) {
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    QLabel* caption = textLabel(label, this, calloutPixels, false, false);
    caption->setFont(sized(caption->font(), calloutPixels, QFont::Medium));
    group->addWidget(caption);
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(30);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        // Keeps the input method and the clipboard away from what is typed.
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText);
    }
    // The buddy link ties the caption to the field, which lets assistive tools announce the field
    // by its caption.
    caption->setBuddy(field);
    // Any change of the text, also one an assistive tool makes through the accessible
    // interface (which edits no keystroke), reaches the model; its own text set back is a no-op.
    connect(field, &QLineEdit::textChanged, this,
            [this, setter](const QString& text) { (login_.*setter)(text); });
    // Index 0 puts the field ahead of what the caller has already added, and stretch 1 gives it
    // the spare width. On the code step the row arrives holding the resend button, so the field
    // ends up to its left.
    if (row) {
        row->insertWidget(0, field, 1);
        group->addLayout(row);
    } else {
        group->addWidget(field);
    }
    column->addLayout(group);
    // Return in any field but the address reaches the primary button.
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        // `parts_.email` is read when Return is pressed, not when the connection is made: at that
        // moment `addField` has not returned and the pointer is not yet stored. The address field
        // goes straight to `advance()`. The others click the primary button if it is enabled, so
        // Return does nothing there while the model is busy or cannot advance.
        if (field == parts_.email)
            advance();
        else if (parts_.primary && parts_.primary->isEnabled())
            parts_.primary->click();
    });
    return field;
}

// Creates the inputs of the current step and stores them in `parts_`. Fields of other steps stay
// null. Texts and visibility that depend on changing state are left to `refresh()`.
void SignInForm::buildFields(QVBoxLayout* column) {
    QWidget* parent = this;
    switch (login_.step()) {
    case LoginStep::address:
        parts_.email = addField(column, A(QStringLiteral("邮箱"), QStringLiteral("Email")),
                                QStringLiteral("name@school.edu"), false,
                                QStringLiteral("emailField"), &AccountLogin::setEmail);
        parts_.email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        break;
    case LoginStep::password: {
        parts_.password =
            addField(column, A(QStringLiteral("密码"), QStringLiteral("Password")),
                     A(QStringLiteral("输入密码"), QStringLiteral("Your password")), true,
                     QStringLiteral("passwordField"), &AccountLogin::setPassword);
        QPushButton* code = linkButton(
            A(QStringLiteral("验证码登录"), QStringLiteral("Sign in with an email code")),
            QStringLiteral("codeSignInLink"));
        connect(code, &QPushButton::clicked, this, [this] { login_.codeSignIn(); });
        column->addWidget(code);
        break;
    }
    case LoginStep::human: {
        column->addWidget(
            textLabel(A(QStringLiteral("输入下图的 6 个字符。看不清可以换一张。"),
                        QStringLiteral("Enter the six characters below. Refresh if needed.")),
                      parent, calloutPixels, true));
        // Without an image the step offers a button to load one. Both that button and the refresh
        // link call `loadChallenge()`, and the field for the characters is added below in either
        // case.
        if (image_) {
            auto* row = new QHBoxLayout;
            auto* image = new QLabel(parent);
            image->setObjectName(QStringLiteral("challengeImage"));
            image->setAccessibleName(
                A(QStringLiteral("验证图片"), QStringLiteral("Verification image")));
            const qreal ratio = devicePixelRatioF();
            // Scales to physical pixels, then tells the pixmap its ratio so that it is drawn at
            // 224 × 72 logical points. With a ratio of 2 the picture is 448 × 144 pixels and stays
            // sharp. Ignoring the aspect ratio makes it fill the fixed label exactly, whatever the
            // size of the source.
            QPixmap picture = QPixmap::fromImage(image_->scaled(
                QSize(224, 72) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            picture.setDevicePixelRatio(ratio);
            image->setPixmap(picture);
            image->setFixedSize(224, 72);
            row->addWidget(image);
            row->addStretch(1);
            QPushButton* again = linkButton(A(QStringLiteral("换一张"), QStringLiteral("Refresh")),
                                            QStringLiteral("refreshChallengeButton"));
            connect(again, &QPushButton::clicked, this, [this] { login_.loadChallenge(); });
            row->addWidget(again);
            column->addLayout(row);
        } else {
            auto* load = new QPushButton(
                A(QStringLiteral("加载验证图片"), QStringLiteral("Load verification image")),
                parent);
            load->setObjectName(QStringLiteral("loadChallengeButton"));
            load->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            connect(load, &QPushButton::clicked, this, [this] { login_.loadChallenge(); });
            column->addWidget(load);
        }
        parts_.human =
            addField(column, A(QStringLiteral("人机验证码"), QStringLiteral("Image code")),
                     A(QStringLiteral("输入图片字符"), QStringLiteral("Image characters")), false,
                     QStringLiteral("humanField"), &AccountLogin::setHuman);
        break;
    }
    case LoginStep::code: {
        // The resend button goes into the row first because `addField` needs the finished row to
        // insert the code field in front of it. The button has no text until `refresh()` sets the
        // countdown or the plain title.
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        parts_.resend = new QPushButton(parent);
        parts_.resend->setObjectName(QStringLiteral("resendButton"));
        parts_.resend->setFont(sized(parts_.resend->font(), captionPixels));
        connect(parts_.resend, &QPushButton::clicked, this, [this] { login_.resend(); });
        row->addWidget(parts_.resend);
        parts_.code =
            addField(column, A(QStringLiteral("邮箱验证码"), QStringLiteral("Email code")),
                     A(QStringLiteral("6 位验证码"), QStringLiteral("6-digit code")), false,
                     QStringLiteral("codeField"), &AccountLogin::setCode, row);
        // The hint merely suggests a digit keyboard and rejects nothing that is typed or pasted.
        parts_.code->setInputMethodHints(Qt::ImhDigitsOnly);
        // Longer than the six digits asked for, so a pasted "123 456", which is 7 characters, is
        // not cut off in the field.
        parts_.code->setMaxLength(32);
        // Offered when the code itself signs the user in. In registration and reset the code leads
        // to a new password, so a password sign-in would not fit there.
        if (login_.mode() == LoginMode::email) {
            QPushButton* password =
                linkButton(A(QStringLiteral("密码登录"), QStringLiteral("Sign in with a password")),
                           QStringLiteral("passwordSignInLink"));
            connect(password, &QPushButton::clicked, this, [this] { login_.passwordSignIn(); });
            column->addWidget(password);
        }
        break;
    }
    case LoginStep::newPassword:
        // Shares `parts_.password` and `setPassword` with the password step. The two steps are
        // never in one form, so `refresh()` and `focusFirstField()` handle both through the same
        // pointer.
        parts_.password =
            addField(column, A(QStringLiteral("密码"), QStringLiteral("Password")),
                     A(QStringLiteral("输入新密码"), QStringLiteral("New password")), true,
                     QStringLiteral("passwordField"), &AccountLogin::setPassword);
        // This tells the user the rule but does not apply it. The form leaves the decision to the
        // model's `canAdvance()`, so a change of the rule there needs this text changed too.
        column->addWidget(textLabel(
            A(QStringLiteral("8–19 位，必须包含小写英文字母和数字，不允许符号。"),
              QStringLiteral("8–19 characters, with lowercase letters and digits; no symbols.")),
            parent, captionPixels, true));
        parts_.confirmation =
            addField(column, A(QStringLiteral("再次确认"), QStringLiteral("Confirm password")),
                     A(QStringLiteral("再次输入新密码"), QStringLiteral("Repeat new password")),
                     true, QStringLiteral("confirmationField"), &AccountLogin::setConfirmation);
        // The text is fixed; `refresh()` decides whether it shows.
        parts_.mismatch = redLabel(
            A(QStringLiteral("两次密码不一致。"), QStringLiteral("Passwords do not match.")),
            parent, captionPixels);
        parts_.mismatch->setObjectName(QStringLiteral("mismatchLabel"));
        column->addWidget(parts_.mismatch);
        break;
    // Each row starts its own path in the model, so there is nothing to type and no field for
    // `focusFirstField()` to find.
    case LoginStep::recovery: {
        auto* reset =
            new ChoiceRow(A(QStringLiteral("找回密码"), QStringLiteral("Reset your password")),
                          A(QStringLiteral("通过邮箱验证设置新密码"),
                            QStringLiteral("Verify your email, then choose a new password")),
                          QStringLiteral("key"), parent);
        reset->setObjectName(QStringLiteral("resetChoice"));
        connect(reset, &QAbstractButton::clicked, this, [this] { login_.resetChoice(); });
        auto* code = new ChoiceRow(
            A(QStringLiteral("验证码登录"), QStringLiteral("Sign in with an email code")),
            A(QStringLiteral("不修改密码，直接登录"),
              QStringLiteral("Sign in without changing your password")),
            QStringLiteral("envelope"), parent);
        code->setObjectName(QStringLiteral("codeChoice"));
        connect(code, &QAbstractButton::clicked, this, [this] { login_.codeSignIn(); });
        column->addWidget(reset);
        column->addWidget(code);
        break;
    }
    }
}

// Adds the text links under the primary button, on the address and password steps. The stretch
// places them: on the address step it lies between the mode link and "Forgot password", pushing
// them to opposite edges; on the password step it follows the single link, which stays at the
// left.
void SignInForm::buildLinks(QVBoxLayout* column) {
    const LoginStep step = login_.step();
    if (step != LoginStep::address && step != LoginStep::password)
        return;
    auto* row = new QHBoxLayout;
    if (step == LoginStep::address) {
        QPushButton* mode =
            linkButton(login_.mode() == LoginMode::registration
                           ? A(QStringLiteral("已有账号？登录"),
                               QStringLiteral("Already have an account? Sign in"))
                           : A(QStringLiteral("创建账号"), QStringLiteral("Create an account")),
                       QStringLiteral("modeLink"));
        connect(mode, &QPushButton::clicked, this, [this] { login_.modeLink(); });
        row->addWidget(mode);
        row->addStretch(1);
    }
    QPushButton* forgot =
        linkButton(A(QStringLiteral("忘记密码"), QStringLiteral("Forgot password")),
                   QStringLiteral("forgotPasswordLink"));
    connect(forgot, &QPushButton::clicked, this, [this] { login_.forgotPassword(); });
    row->addWidget(forgot);
    if (step == LoginStep::password)
        row->addStretch(1);
    column->addLayout(row);
}

SignInForm::SignInForm(AccountLogin& login, std::optional<QImage> image, QWidget* parent)
    : QWidget(parent), login_(login), image_(std::move(image)) {
    setObjectName(QStringLiteral("formColumn"));
    // 390 for the contents plus the left and right margins of 30 set below. Changing the margins
    // means changing the 60 as well.
    setMaximumWidth(390 + 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 35, 30, 35);
    column->setSpacing(20);
    // Runs after `login_` and `image_` are set, since both decide what is built.
    buildColumn(column);
    // Takes up spare height, so the parts stay together at the top when the window is taller than
    // the form needs.
    column->addStretch(1);
}

// Copies the model's present state into the widgets that exist. It can be called any number of
// times; repeated calls without a change in the model leave the typed text and cursor alone.
void SignInForm::refresh() {
    const bool busy = login_.busy();
    const std::pair<QLineEdit*, const QString*> bound[] = {
        {parts_.email, &login_.email()},
        {parts_.password, &login_.password()},
        {parts_.confirmation, &login_.confirmation()},
        {parts_.human, &login_.human()},
        {parts_.code, &login_.code()},
    };
    // The comparison matters while the user types: `setText` moves the cursor to the end and
    // clears the undo history, so writing back equal text would disturb an edit in the middle.
    // When the texts do differ, `setText` emits `textChanged` and the setter receives the value
    // that the model already holds.
    for (const auto& [field, value] : bound)
        if (field && field->text() != *value)
            field->setText(*value);
    // The address step is left out because its subtitle is the fixed sentence, which this would
    // overwrite.
    if (parts_.subtitle && login_.step() != LoginStep::address)
        parts_.subtitle->setText(login_.normalizedEmail());

    if (parts_.notice) {
        parts_.notice->setText(login_.notice());
        parts_.notice->setVisible(!login_.notice().isEmpty());
    }
    if (parts_.error) {
        parts_.errorText->setText(login_.error());
        parts_.error->setVisible(!login_.error().isEmpty());
    }
    if (parts_.registerInstead)
        parts_.registerInstead->setVisible(login_.offersRegistration());
    // An empty confirmation is not a mismatch yet, so the warning waits for the first character.
    // With the password "abc12345", a confirmation of "abc1" shows it, and the full "abc12345"
    // hides it again.
    if (parts_.mismatch)
        parts_.mismatch->setVisible(!login_.confirmation().isEmpty() &&
                                    login_.confirmation() != login_.password());
    // The time left is worked out anew from the clock at each call, so the countdown moves on as
    // `refresh()` is repeated. With 42 remaining the button reads "Resend (42s)" and is disabled;
    // at 0 it reads "Resend" and is enabled unless the model is busy.
    if (parts_.resend) {
        const qint64 remaining = login_.resendRemaining(Clock::current()->now());
        parts_.resend->setText(resendTitle(remaining));
        parts_.resend->setEnabled(remaining < 1 && !busy);
    }
    if (parts_.primary) {
        parts_.primary->setBusy(busy);
        // This also governs the Return key in the fields after the address step, since their
        // handler checks `isEnabled()`.
        parts_.primary->setEnabled(!busy && login_.canAdvance());
    }
}

// Takes the first field that exists. A form has at most one of these four, so their order does not
// decide anything. The confirmation is left out because it comes second, after the new password.
// On the recovery step none exists and the focus stays where it was.
void SignInForm::focusFirstField() {
    for (QLineEdit* field : {parts_.email, parts_.password, parts_.human, parts_.code})
        if (field) {
            field->setFocus();
            break;
        }
}

// The limit of 1 must match the `remaining < 1` test in `refresh()`, or the button could show a
// countdown while enabled. Zero and negative values give the plain title.
QString SignInForm::resendTitle(qint64 remaining) {
    if (remaining >= 1)
        return A(QStringLiteral("重发（") + QString::number(remaining) + QStringLiteral("秒）"),
                 QStringLiteral("Resend (") + QString::number(remaining) + QStringLiteral("s)"));
    return A(QStringLiteral("重新发送"), QStringLiteral("Resend"));
}

// The common way on for the primary button and for Return in the address field. Whether the step
// may be left is up to the model.
void SignInForm::advance() {
    login_.advance();
}

} // namespace parvane
