#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace parvane {

/// A failure of on-device translation, described in the translator's own words (shown after
/// the system's prefix without translation, the way a platform error would be).
class TranslationError {
public:
    enum class Kind {
        notInstalled, ///< no installed pair serves the languages
        cancelled,    ///< the session was cancelled
        failed,       ///< the translation program failed or could not start
        timedOut,     ///< the translation program gave no answer in time
    };

    TranslationError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    QString description() const;

private:
    Kind kind_;
    QString detail_;
};

/// What one translation gave: the text, or the reason there is none.
struct TranslationOutcome {
    QString text;
    std::optional<TranslationError> error;
};

/// Translation of one language pair, reused for every sentence of a session. Created, used
/// and destroyed on the main thread; the work runs in child processes.
class TranslationSession {
public:
    virtual ~TranslationSession() = default;

    /// The pair as the translator names it (BCP-47 codes, e.g. "en" and "es").
    virtual QString source() const = 0;
    virtual QString target() const = 0;
    /// Whether the pair is installed and its programs can run.
    virtual QCoro::Task<bool> isReady() = 0;
    /// Translates one sentence. Sentences given while one runs are translated in order.
    virtual QCoro::Task<TranslationOutcome> translate(QString text) = 0;
    /// Ends the session: translations running or asked for later fail as cancelled.
    virtual void cancel() = 0;
};

/// The on-device translator: which language pairs are installed and sessions over them.
/// Codes given to it may be any form of a language code ("en", "en-GB", "en-Latn-US"); a pair
/// serves a code when the pair's language has the same maximal identifier, or the pair names
/// no region and the language and script agree. Members are called on the main thread.
class TranslationService {
public:
    virtual ~TranslationService() = default;

    /// BCP-47 codes of the languages of the installed pairs, each once, in a stable order.
    virtual QCoro::Task<QStringList> supportedLanguages() = 0;
    /// Whether an installed pair translates `from` into `to`.
    virtual QCoro::Task<bool> isInstalled(QString from, QString to) = 0;
    /// A session for the pair; one for a pair that is not installed fails every translation
    /// with `notInstalled` and is never ready.
    virtual std::unique_ptr<TranslationSession> makeSession(QString from, QString to) = 0;
    /// Looks again at the installed pairs (after a pack was installed or removed).
    virtual void rescan() = 0;

    /// The translator in force: Apertium unless a test installed another.
    static std::shared_ptr<TranslationService> current();
    /// Installs a translator for the whole process (tests); nullptr restores the default.
    static void install(std::shared_ptr<TranslationService> service);
};

} // namespace parvane
