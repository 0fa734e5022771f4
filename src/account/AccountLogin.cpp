/*
 * Takes a sign-in form from a typed address to a session that accepts the sign-in, one step at a
 * time. advance() is the single entry: it checks busy_ and canAdvance(), then runs the send
 * function of the current step, which posts through post() and moves step_ on. Replies that sign
 * in go through signIn() to the session; other replies leave an id, a proof or an address for the
 * following step. loadChallenge() runs beside this and supplies the image that the human step
 * needs. After each wait a cleared alive_ flag makes the coroutines return before they touch a
 * member.
 */
#include "account/AccountLogin.h"

#include "account/AccountAPI.h"
#include "account/AccountSession.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Defaults.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QRegularExpression>
#include <cmath>

namespace parvane {
namespace {

// A missing, null or non-string field gives none, because QJsonValue answers isString() with false
// for each of them. An empty string still counts as text and is returned.
std::optional<QString> requiredText(const QJsonValue& value, const char* key) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue field = value.toObject().value(QLatin1String(key));
    if (!field.isString())
        return std::nullopt;
    return field.toString();
}

bool isAsciiAlphanumeric(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Compares with the ASCII range instead of calling QChar::isDigit(), which also takes digits of
// other scripts: a full-width １ is refused here.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Nothing is trimmed: " 123456" with its leading blank has size 7 and fails. "12a456" passes with
// isAsciiAlphanumeric and fails at the "a" with isAsciiDigit.
template <typename Predicate> bool sixOf(const QString& text, Predicate accept) {
    if (text.size() != 6)
        return false;
    for (QChar c : text)
        if (!accept(c))
            return false;
    return true;
}

} // namespace

std::optional<VerifiedEmail> VerifiedEmail::fromJson(const QJsonValue& value) {
    std::optional<QString> email = requiredText(value, "email");
    if (!email)
        return std::nullopt;
    return VerifiedEmail{*email};
}

std::optional<EmailProof> EmailProof::fromJson(const QJsonValue& value) {
    std::optional<QString> token = requiredText(value, "verification_token");
    if (!token)
        return std::nullopt;
    return EmailProof{*token};
}

AccountLogin::AccountLogin(AccountSession* account, QObject* parent)
    : QObject(parent), account_(account) {}

// Suspended coroutines hold their own copy of the shared pointer, so the flag outlives this object
// and tells them on resuming that `this` is gone.
AccountLogin::~AccountLogin() {
    *alive_ = false;
}

void AccountLogin::setEmail(const QString& email) {
    update(email_, email);
}

void AccountLogin::setPassword(const QString& password) {
    update(password_, password);
}

void AccountLogin::setConfirmation(const QString& confirmation) {
    update(confirmation_, confirmation);
}

void AccountLogin::setHuman(const QString& human) {
    update(human_, human);
}

void AccountLogin::setCode(const QString& code) {
    update(code_, code);
}

// An equal value emits nothing, so a view that writes its text back while handling changed() does
// not start a loop.
void AccountLogin::update(QString& field, const QString& value) {
    if (field == value)
        return;
    field = value;
    emit changed();
}

InterfaceLanguage AccountLogin::language() const {
    return currentInterfaceLanguage();
}

void AccountLogin::setLanguage(InterfaceLanguage language) {
    if (language == this->language())
        return;
    // No copy of the language is kept here and language() asks again on every call, so the write
    // has to come before changed() for views to read the new choice.
    Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage, language);
    emit changed();
}

QString AccountLogin::normalizedEmail() const {
    return email_.trimmed().toLower();
}

bool AccountLogin::validPassword() const {
    // The two lookaheads demand a letter and a digit anywhere, then the class limits every
    // character: "abcdefg1" passes, "abcdefgh" lacks a digit, and "Abcdefg1" fails on its capital.
    static const QRegularExpression rule(QStringLiteral("^(?=.*[a-z])(?=.*[0-9])[a-z0-9]{8,19}$"));
    return rule.match(password_).hasMatch();
}

// Judges only the form and the data that earlier steps left behind (challenge, code id, proof). It
// does not look at busy_, which advance() tests separately.
bool AccountLogin::canAdvance() const {
    switch (step_) {
    case LoginStep::address:
        return !normalizedEmail().isEmpty();
    case LoginStep::password:
        // validPassword() is not applied at sign-in: any password that is not empty may be sent,
        // and the rule holds only where a new one is chosen.
        return !password_.isEmpty();
    case LoginStep::human:
        return challenge_.has_value() && sixOf(human_, isAsciiAlphanumeric);
    case LoginStep::code:
        return sixOf(code_, isAsciiDigit) && !codeID_.isEmpty();
    case LoginStep::newPassword:
        return !proof_.isEmpty() && validPassword() && password_ == confirmation_;
    case LoginStep::recovery:
        return false;
    }
    return false;
}

QString AccountLogin::cooldownKey() const {
    return Preferences::mailCooldownKey(normalizedEmail());
}

// Rounding up keeps the count above zero until the moment is reached: 29.2 seconds left give 30
// and 0.4 give 1, while half a second past it gives 0.
qint64 AccountLogin::resendRemaining(Date at) const {
    return qint64(std::ceil(resendAt_.secondsSince(at)));
}

// Password mode also yields "login", though sendChallengeAnswer() finishes that mode before it
// would ask for a purpose.
QString AccountLogin::purpose() const {
    switch (mode_) {
    case LoginMode::reset:
        return QStringLiteral("reset");
    case LoginMode::registration:
        return QStringLiteral("register");
    case LoginMode::password:
    case LoginMode::email:
        break;
    }
    return QStringLiteral("login");
}

void AccountLogin::setStep(LoginStep step) {
    if (step_ == step)
        return;
    step_ = step;
    emit stepChanged();
}

void AccountLogin::readCooldown() {
    // The value is kept in the standard store whatever account is active: it belongs to the
    // address, not to an account.
    resendAt_ = Date::fromUnix(Defaults::standard().real(cooldownKey()));
}

// Emits nothing itself: its callers run inside advance(), whose closing changed() shows the error.
// It looks at the current step, so it must be called before any step change that follows the
// failure.
void AccountLogin::fail(const QString& description) {
    error_ = description;
    if (step_ == LoginStep::human) {
        // A wrong answer (or anything else refused at this step) spends the challenge.
        challenge_.reset();
        human_.clear();
    }
}

QCoro::Task<> AccountLogin::advance() {
    if (busy_ || !canAdvance())
        co_return;
    error_.clear();
    notice_.clear();
    offersRegistration_ = false;
    if (step_ == LoginStep::password) {
        // The password travels with the challenge answer of the next step.
        setStep(LoginStep::human);
        emit changed();
        co_return;
    }

    // Set before the first wait, so that a second advance() or a loadChallenge() started meanwhile
    // returns at once.
    busy_ = true;
    emit changed();
    // Copied before the wait, because reading the member alive_ after the object is destroyed
    // would itself be invalid.
    const std::shared_ptr<bool> alive = alive_;
    switch (step_) {
    case LoginStep::address:
        co_await sendAddress();
        break;
    case LoginStep::human:
        co_await sendChallengeAnswer();
        break;
    case LoginStep::code:
        co_await sendCode();
        break;
    case LoginStep::newPassword:
        co_await sendNewPassword();
        break;
    case LoginStep::password:
    case LoginStep::recovery:
        break;
    }
    if (!*alive)
        co_return;
    busy_ = false;
    emit changed();
}

template <typename T>
QCoro::Task<std::optional<T>> AccountLogin::post(QString path, QJsonObject body) {
    const std::shared_ptr<bool> alive = alive_;
    const QByteArray method = "POST";
    const std::optional<QString> token;
    ServiceResult<T> reply = co_await AccountAPI::request<T>(path, method, token, body);
    // None makes the callers return at their own test of the reply, which is why the send
    // functions can use members afterwards without checking the flag again.
    if (!*alive)
        co_return std::nullopt;
    if (!reply) {
        // Has to precede setStep() below: fail() drops the challenge only while step_ is still
        // human, so after the switch to the password step the spent one would stay.
        fail(reply.error().description());
        // The service refused the address and password, not the image: the password is what
        // must change, so the password step comes back with what was typed (the challenge is
        // spent either way; continuing brings a new one).
        const std::optional<int> status = reply.error().httpStatus();
        if (path == u"login/password" && (status == 401 || status == 403))
            setStep(LoginStep::password);
        // No account uses the address: the way on is to create one with it.
        offersRegistration_ = status == 404 &&
                              (mode_ == LoginMode::email || mode_ == LoginMode::reset) &&
                              (path == u"code" || path == u"login/code");
        co_return std::nullopt;
    }
    co_return std::move(reply).value();
}

QCoro::Task<> AccountLogin::signIn(QString path, QJsonObject body) {
    std::optional<AuthReply> reply = co_await post<AuthReply>(path, body);
    if (!reply)
        co_return;
    co_await acceptReply(std::move(*reply));
}

QCoro::Task<> AccountLogin::sendAddress() {
    const QString path = QStringLiteral("auth/email");
    const QJsonObject body{{QStringLiteral("email"), normalizedEmail()}};
    std::optional<VerifiedEmail> reply = co_await post<VerifiedEmail>(path, body);
    if (!reply)
        co_return;
    // The service's form is stored first because cooldownKey() derives from email_; read earlier,
    // the wait would be looked up under the address as typed.
    email_ = reply->email;
    readCooldown();
    setStep(mode_ == LoginMode::password ? LoginStep::password : LoginStep::human);
}

QCoro::Task<> AccountLogin::sendChallengeAnswer() {
    if (!challenge_)
        co_return;
    const QString email = normalizedEmail();
    // Password mode signs in with this one request. No code is mailed, so it leaves before the
    // resend wait is considered.
    if (mode_ == LoginMode::password) {
        const QString path = QStringLiteral("login/password");
        const QJsonObject body{
            {QStringLiteral("email"), email},
            {QStringLiteral("password"), password_},
            {QStringLiteral("challenge_id"), challenge_->id},
            {QStringLiteral("challenge_answer"), human_},
        };
        co_await signIn(path, body);
        co_return;
    }

    const Date now = Clock::current()->now();
    // Nothing is posted in this branch, and error_ is set directly instead of through fail(), so
    // the unused challenge and its answer stay for the next try.
    if (resendAt_ > now) {
        // The service's wait has not passed: a code already sent this time may still be
        // entered; otherwise there is nothing to do but wait.
        if (!codeID_.isEmpty())
            setStep(LoginStep::code);
        else
            error_ = A(QStringLiteral("请在 60 秒重发间隔结束后重试。"),
                       QStringLiteral("Wait for the 60-second resend interval, then try again."));
        co_return;
    }
    const QString path = QStringLiteral("code");
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("purpose"), purpose()},
        {QStringLiteral("challenge_id"), challenge_->id},
        {QStringLiteral("challenge_answer"), human_},
    };
    std::optional<EmailCodeReply> reply = co_await post<EmailCodeReply>(path, body);
    if (!reply)
        co_return;
    // The new id replaces the earlier one, and a code typed for that earlier mail is dropped with
    // it.
    codeID_ = reply->codeId;
    code_.clear();
    // A NaN or infinite wait counts as 0, since resendRemaining() later converts the difference to
    // an integer, which is undefined for such values. A wait of 60 at Unix time 1000 stores 1060.
    const double wait = std::isfinite(reply->resendAfter) ? reply->resendAfter : 0;
    resendAt_ = Clock::current()->now().addingSeconds(wait);
    Defaults::standard().setReal(cooldownKey(), resendAt_.unixSeconds());
    notice_ = A(QStringLiteral("验证码已发送，10 分钟内有效。也请检查垃圾邮件。"),
                QStringLiteral("Code sent. Valid for 10 minutes. Check spam too."));
    setStep(LoginStep::code);
}

// Email mode trades the code for a sign-in. Registration and reset trade it for proof_, which
// canAdvance() requires at the newPassword step and sendNewPassword() presents.
QCoro::Task<> AccountLogin::sendCode() {
    QJsonObject body{
        {QStringLiteral("email"), normalizedEmail()},
        {QStringLiteral("code_id"), codeID_},
        {QStringLiteral("code"), code_},
    };
    if (mode_ == LoginMode::email) {
        const QString path = QStringLiteral("login/code");
        co_await signIn(path, body);
        co_return;
    }
    body.insert(QStringLiteral("purpose"), purpose());
    const QString path = QStringLiteral("code/verify");
    std::optional<EmailProof> reply = co_await post<EmailProof>(path, body);
    if (!reply)
        co_return;
    proof_ = reply->verificationToken;
    password_.clear();
    confirmation_.clear();
    setStep(LoginStep::newPassword);
}

QCoro::Task<> AccountLogin::sendNewPassword() {
    const QJsonObject body{
        {QStringLiteral("email"), normalizedEmail()},
        {QStringLiteral("verification_token"), proof_},
        {QStringLiteral("password"), password_},
        {QStringLiteral("confirm_password"), confirmation_},
    };
    if (mode_ == LoginMode::registration) {
        const QString path = QStringLiteral("register/complete");
        co_await signIn(path, body);
        co_return;
    }
    const QString path = QStringLiteral("password/reset/complete");
    std::optional<APIEmpty> reply = co_await post<APIEmpty>(path, body);
    if (!reply)
        co_return;
    // select() clears notice_, so the message must be set after it. The address is kept, which
    // leads straight to the password step, and the changed() at the end of advance() shows the
    // notice.
    select(LoginMode::password, true);
    notice_ = A(QStringLiteral("密码已重置，请使用新密码登录。"),
                QStringLiteral("Password reset. Sign in with your new password."));
}

QCoro::Task<bool> AccountLogin::acceptReply(AuthReply reply) {
    const std::shared_ptr<bool> alive = alive_;
    // If the session object has been destroyed, the QPointer is null and the sign-in ends with
    // false and no error text.
    QPointer<AccountSession> account = account_;
    if (!account)
        co_return false;
    const std::optional<ServiceError> refused = co_await account->accept(std::move(reply));
    if (!*alive)
        co_return false;
    if (refused) {
        fail(refused->description());
        co_return false;
    }
    co_return true;
}

QCoro::Task<> AccountLogin::loadChallenge(CancellationToken cancel) {
    if (busy_)
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    ServiceResult<std::optional<HumanChallenge>> reply =
        co_await AccountAPI::request<std::optional<HumanChallenge>>(
            QStringLiteral("challenge"), "GET", std::nullopt, std::nullopt, cancel);
    if (!*alive || cancel.isCancelled())
        co_return;
    if (!reply) {
        // A cancelled load leaves the challenge, the answer and the error line as they were.
        if (reply.error().isCancelled())
            co_return;
        error_ = reply.error().description();
        offersRegistration_ = false;
        challenge_.reset();
    } else {
        challenge_ = reply.value();
        // The typed answer belonged to the previous image. error_ is left alone, so the reason for
        // a refused answer stays readable beside the new image.
        human_.clear();
    }
    emit changed();
}

// A blank address falls back to the address step even with `preserve`. The code id and the proof
// go because they were obtained under the earlier choice, and the wait is read here because the
// address step, which otherwise reads it, may be skipped.
void AccountLogin::select(LoginMode mode, bool preserve) {
    mode_ = mode;
    if (preserve && !normalizedEmail().isEmpty())
        setStep(mode == LoginMode::password ? LoginStep::password : LoginStep::human);
    else
        setStep(LoginStep::address);
    password_.clear();
    confirmation_.clear();
    human_.clear();
    code_.clear();
    proof_.clear();
    codeID_.clear();
    error_.clear();
    notice_.clear();
    offersRegistration_ = false;
    readCooldown();
    emit changed();
}

void AccountLogin::back() {
    error_.clear();
    notice_.clear();
    offersRegistration_ = false;
    switch (step_) {
    case LoginStep::password:
    case LoginStep::human:
    case LoginStep::newPassword:
        setStep(LoginStep::address);
        proof_.clear();
        password_.clear();
        confirmation_.clear();
        break;
    case LoginStep::code:
        setStep(LoginStep::address);
        break;
    case LoginStep::recovery:
        // select() resets the form and emits changed() itself, hence the return instead of a break
        // that would emit again.
        select(LoginMode::password, true);
        return;
    case LoginStep::address:
        break;
    }
    emit changed();
}

// codeID_ stays set: while the wait runs, the next answer leads sendChallengeAnswer() back to the
// code step for the mail already sent; after it, a new code is requested.
void AccountLogin::resend() {
    human_.clear();
    setStep(LoginStep::human);
    emit changed();
}

// mode_ is untouched and canAdvance() is false in this step, so the way on is back() or one of the
// functions that call select().
void AccountLogin::forgotPassword() {
    setStep(LoginStep::recovery);
    emit changed();
}

// Email and reset modes also lead to registration; only registration leads back to password. The
// form restarts at the address step with the typed address still in it.
void AccountLogin::modeLink() {
    if (mode_ == LoginMode::registration)
        select(LoginMode::password, false);
    else
        select(LoginMode::registration, false);
}

void AccountLogin::codeSignIn() {
    select(LoginMode::email, true);
}

void AccountLogin::passwordSignIn() {
    select(LoginMode::password, true);
}

void AccountLogin::resetChoice() {
    select(LoginMode::reset, false);
}

// The offer is tested again here, so a late call after the error line was cleared does nothing.
// select() then withdraws it.
void AccountLogin::registerInstead() {
    if (!offersRegistration_ || busy_)
        return;
    select(LoginMode::registration, true);
}

} // namespace parvane
