#pragma once

#include "account/AccountRecords.h"
#include "platform/CancellationToken.h"
#include "platform/Date.h"
#include "workspace/InterfaceText.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace parvane {

class AccountSession;

/// A moment before any other: what "never" reads as for a cooldown or a last check.
inline constexpr Date distantPast{-63113904000.0};

/// Which way into an account the sign-in screen is taking.
/// (`registration` stands for creating an account: "register" is a C++ keyword.)
enum class LoginMode { password, email, registration, reset };

/// Where the sign-in screen stands within its mode.
enum class LoginStep { address, password, human, code, newPassword, recovery };

/// The reply of "auth/email": the service's own form of the address.
struct VerifiedEmail {
    QString email;

    static std::optional<VerifiedEmail> fromJson(const QJsonValue& value);
    bool operator==(const VerifiedEmail&) const = default;
};

/// The reply of "code/verify": proof that the mailed code was right.
struct EmailProof {
    QString verificationToken; ///< "verification_token"

    static std::optional<EmailProof> fromJson(const QJsonValue& value);
    bool operator==(const EmailProof&) const = default;
};

/// The state machine of the sign-in screen: password sign-in, sign-in with a mailed code,
/// registration and password reset, each behind an image challenge. It sends every request
/// without a token and hands a successful sign-in to the session, which then holds the user.
///
/// A code may be requested again for an address only after the wait the service named; that
/// moment is kept per address in the standard preference store so that it outlives the screen
/// and the process.
///
/// Lives on the main thread. `changed` is emitted after every change of state; `stepChanged`
/// in addition when the step changes. The passwords and the code are kept only in memory, as
/// typed, and are never written anywhere.
class AccountLogin : public QObject {
    Q_OBJECT
public:
    /// `account` is shared, not owned; it receives a successful sign-in.
    explicit AccountLogin(AccountSession* account, QObject* parent = nullptr);
    ~AccountLogin() override;

    LoginMode mode() const { return mode_; }
    LoginStep step() const { return step_; }
    const QString& email() const { return email_; }
    const QString& password() const { return password_; }
    const QString& confirmation() const { return confirmation_; }
    const QString& human() const { return human_; }
    const QString& code() const { return code_; }
    const QString& proof() const { return proof_; }
    const QString& codeID() const { return codeID_; }
    const std::optional<HumanChallenge>& challenge() const { return challenge_; }
    bool busy() const { return busy_; }
    const QString& error() const { return error_; }
    const QString& notice() const { return notice_; }
    Date resendAt() const { return resendAt_; }
    /// Whether the screen offers to create an account for the typed address: a code sign-in
    /// or a code to reset a password was refused because no account uses the address (the
    /// service's "not found"). Cleared with the error line.
    bool offersRegistration() const { return offersRegistration_; }

    void setEmail(const QString& email);
    void setPassword(const QString& password);
    void setConfirmation(const QString& confirmation);
    void setHuman(const QString& human);
    void setCode(const QString& code);

    /// The interface language chosen on this screen: the preference "parvaneInterfaceLanguage"
    /// of the store in effect (the standard store while nobody is signed in).
    InterfaceLanguage language() const;
    void setLanguage(InterfaceLanguage language);

    /// `email` trimmed of white space and lower-cased: what every request sends.
    QString normalizedEmail() const;
    /// Whether the primary action may run now.
    bool canAdvance() const;
    /// 8 to 19 characters of lower-case ASCII letters and digits, at least one of each.
    bool validPassword() const;
    /// "parvane.mailCooldown." and the hex SHA-256 of the normalised address.
    QString cooldownKey() const;
    /// Whole seconds until a code may be requested again, counted from `at` and rounded up;
    /// 0 or less when it may be requested now.
    qint64 resendRemaining(Date at) const;

    /// The primary action of the current step; the outcome is in the state or, after a
    /// completed sign-in, in the session. Does nothing while busy or when it may not run.
    QCoro::Task<> advance();
    /// Fetches a new image challenge. Does nothing while busy; a cancelled load has no
    /// outcome, so the screen cancels the automatic one when the step changes.
    QCoro::Task<> loadChallenge(CancellationToken cancel = {});

    /// Switches the mode; with `preserve` and an address typed, goes on straight past the
    /// address step. Clears the secrets and the code, keeps the address and the challenge.
    void select(LoginMode mode, bool preserve);

    // The secondary actions of the screen's buttons.
    void back();
    void resend();
    void forgotPassword();
    void modeLink();
    void codeSignIn();
    void passwordSignIn();
    void resetChoice();
    /// Creates an account for the typed address instead, after a refusal that offered it:
    /// switches to registration, keeping the address, on to the image challenge.
    void registerInstead();

    /// The purpose a code is requested for in the current mode.
    QString purpose() const;

signals:
    void changed();
    void stepChanged();

private:
    void setStep(LoginStep step);
    void readCooldown();
    void fail(const QString& description);
    /// Sets a field of the form and tells the views, when the value is new.
    void update(QString& field, const QString& value);
    /// POSTs `body` to the service without a token: the decoded reply, or none after a failure
    /// (error set) or when the login went away meanwhile (nothing touched).
    template <typename T> QCoro::Task<std::optional<T>> post(QString path, QJsonObject body);
    /// POSTs a sign-in and hands its reply to the session.
    QCoro::Task<> signIn(QString path, QJsonObject body);
    QCoro::Task<> sendAddress();
    QCoro::Task<> sendChallengeAnswer();
    QCoro::Task<> sendCode();
    QCoro::Task<> sendNewPassword();
    /// Hands the reply to the session; false when the session refused it (error set).
    QCoro::Task<bool> acceptReply(AuthReply reply);

    QPointer<AccountSession> account_;
    LoginMode mode_ = LoginMode::password;
    LoginStep step_ = LoginStep::address;
    QString email_;
    QString password_;
    QString confirmation_;
    QString human_;
    QString code_;
    QString proof_;
    QString codeID_;
    std::optional<HumanChallenge> challenge_;
    bool busy_ = false;
    QString error_;
    QString notice_;
    Date resendAt_ = distantPast;
    bool offersRegistration_ = false;

    // Coroutines that resume after the screen has gone check this before touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace parvane
