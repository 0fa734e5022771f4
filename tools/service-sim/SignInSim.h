#pragma once

#include "ServiceSim.h"
#include "SimAccounts.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace parvane::sim {

/// The simulator's way into an account: POST "auth/email", GET "challenge", POST
/// "login/password", "code", "login/code", "code/verify", "register/complete" and
/// "password/reset/complete". Accounts live in `SimAccounts`; this keeps their addresses and
/// salted PBKDF2 password hashes (never a password itself), the image challenges, the mailed
/// codes and the verification tokens.
///
/// Rules: an address is text with one "@" and a dot after it; a challenge is answered once
/// (right or wrong) within 5 minutes, case-insensitively; a code is valid for 10 minutes and
/// 5 attempts, and a new one for the same address may be asked for after 60 s; a password is
/// 8 to 19 lower-case letters and digits with at least one of each. Failures are FastAPI-style
/// {"detail": text} replies whose texts are the application's catalog keys.
class SignInSim {
public:
    /// A mailed code as the simulator would have sent it.
    struct Mail {
        QString email;
        QString purpose; ///< "login", "register" or "reset"
        QString codeId;
        QString code;
    };

    /// Installs the endpoints on `sim`; `sim` and `accounts` must outlive the routes' use.
    SignInSim(ServiceSim& sim, SimAccounts& accounts);

    /// Adds an account that signs in with `email` and `password`; returns its id. `user` may
    /// give more of the record (nickname, bio…); "id" and "email" are set here.
    QString addAccount(const QString& email, const QString& password, QJsonObject user = {});
    /// The account id of an address; empty when there is none.
    QString accountOf(const QString& email) const;
    /// Whether `password` is the account's password now.
    bool checkPassword(const QString& email, const QString& password) const;

    /// What outlives a restart of the simulator: each address's account and salted password
    /// hash, and the tokens issued at sign-ins, as {"credentials": [{"email", "account",
    /// "salt", "hash"}…], "issued": {token: account id}} (salt and hash in base64). Challenges,
    /// codes and verification tokens last minutes and are not kept.
    QJsonObject saved() const;
    /// Replaces the addresses and issued tokens with those of `saved()`; false, changing
    /// nothing, when `state` is not of that shape.
    bool restore(const QJsonObject& state);

    /// The answer of a challenge still open; empty when there is none.
    QString challengeAnswer(const QString& challengeId) const;
    /// The id of the newest challenge issued; empty before the first.
    const QString& lastChallengeId() const { return lastChallengeId_; }
    /// The newest code mailed to an address (none: every field empty).
    Mail lastMail(const QString& email) const;
    /// Called whenever a code is "mailed" (the console program prints it).
    void setMailer(std::function<void(const Mail&)> mailer) { mailer_ = std::move(mailer); }
    /// Called with the answer of every image challenge handed out (the console prints it, so a
    /// person trying the program is not held up by a hard-to-read image).
    void setChallengeWatcher(std::function<void(const QString& answer)> watcher) {
        challengeWatcher_ = std::move(watcher);
    }

    /// The account behind a token this simulator issued at a sign-in; empty otherwise.
    QString accountOfToken(const QString& token) const { return issued_.value(token); }

    /// Seconds a client must wait before asking for another code (sent as "resend_after").
    void setResendAfter(double seconds) { resendAfter_ = seconds; }
    /// The time source, Unix seconds; the wall clock unless replaced.
    void setClock(std::function<double()> now) { now_ = std::move(now); }

private:
    struct Credential {
        QString accountId;
        QByteArray salt;
        QByteArray hash;
    };
    struct Challenge {
        QString answer;
        double expires = 0;
    };
    struct Code {
        Mail mail;
        double expires = 0;
        int attempts = 0;
    };
    struct Proof {
        QString email;
        QString purpose;
        double expires = 0;
    };

    SimReply checkEmail(const SimRequest& request);
    SimReply challenge();
    SimReply passwordLogin(const SimRequest& request);
    SimReply sendCode(const SimRequest& request);
    SimReply codeLogin(const SimRequest& request);
    SimReply verifyCode(const SimRequest& request);
    SimReply completeRegistration(const SimRequest& request);
    SimReply completeReset(const SimRequest& request);

    /// Spends the challenge; a detail reply when the answer is wrong, expired or unknown.
    std::optional<SimReply> spendChallenge(const QJsonObject& body);
    /// Checks a code against its id and address; a detail reply when it does not fit.
    std::optional<SimReply> spendCode(const QJsonObject& body, const QString& purpose);
    /// Checks the proof and the two passwords; a detail reply when they do not fit.
    std::optional<SimReply> checkNewPassword(const QJsonObject& body, const QString& purpose);
    SimReply signedIn(const QString& accountId);
    void setPassword(const QString& email, const QString& password, const QString& accountId);

    SimAccounts& accounts_;
    QHash<QString, Credential> credentials_; ///< by normalised address
    QHash<QString, Challenge> challenges_;   ///< by id
    QHash<QString, Code> codes_;             ///< by code id
    QHash<QString, Proof> proofs_;           ///< by verification token
    QHash<QString, double> nextCodeAt_;      ///< by address
    QHash<QString, QString> issued_;         ///< token → account id
    QString lastChallengeId_;
    std::function<void(const Mail&)> mailer_;
    std::function<void(const QString&)> challengeWatcher_;
    double resendAfter_ = 60;
    std::function<double()> now_;
};

/// A PNG of `text` drawn in a small block font on a noisy background, 224 × 72 pixels; only
/// the characters of `SignInSim` challenges (digits 2-9 and unambiguous capitals) are drawn.
QByteArray challengePng(const QString& text);

} // namespace parvane::sim
