/*
 * Translates sentences by feeding them to chains of Apertium programs run as child processes.
 * ApertiumTranslator scans for modes once, keeps the list until rescan(), and ranks it to find the
 * mode for a language pair; makeSession() hands that mode to an ApertiumSession. The session lets
 * one sentence through at a time by ticket, then either reuses a running chain or starts one for
 * that sentence. Its coroutines sleep on a shared SpeechWakeup that process signals and timers
 * wake, so they recheck their conditions after each wait. They also check a shared alive flag,
 * because the session may be destroyed while they are suspended.
 */
#include "platform/TranslationApertium.h"

#include "platform/Installed.h"
#include "platform/Locale.h"
#include "platform/PackFolders.h"
#include "platform/SpeechRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <map>
#include <unicode/uloc.h>

namespace parvane {

QString TranslationError::description() const {
    QString text;
    switch (kind_) {
    case Kind::notInstalled:
        text = QStringLiteral("The translation models for this language pair are not installed.");
        break;
    case Kind::cancelled:
        text = QStringLiteral("The translation was cancelled.");
        break;
    case Kind::failed:
        text = QStringLiteral("The translator failed.");
        break;
    case Kind::timedOut:
        text = QStringLiteral("The translator did not answer in time.");
        break;
    }
    // The detail follows as a sentence of its own: "The translator failed. The Apertium pipeline
    // stopped."
    if (!detail_.isEmpty())
        text += QLatin1Char(' ') + detail_;
    return text;
}

namespace {

/// The translator's output as caption text. Apertium leaves the blank of a word it drops (the
/// subject pronoun Spanish leaves out: "we're under" becomes "somos" after two spaces), and keeps
/// the blanks between sentences as they came: runs of blanks become one space.
QString translated(const QByteArray& output) {
    return ApertiumModes::unescape(QString::fromUtf8(output)).simplified();
}

/// One pipeline of child processes for one session.
class ApertiumSession final : public TranslationSession {
public:
    // A missing mode or a pipeline that cannot be built does not fail here; translate() reports it
    // later as notInstalled, or as failed with pipelineError_. One stage without nullFlush is
    // enough to make the session start a new chain for each sentence.
    ApertiumSession(QString from, QString to, std::optional<ApertiumMode> mode, int timeoutMs)
        : from_(std::move(from)), to_(std::move(to)), mode_(std::move(mode)),
          timeoutMs_(timeoutMs) {
        if (mode_) {
            stages_ = ApertiumModes::pipeline(*mode_, &pipelineError_);
            if (stages_) {
                persistent_ = std::all_of(stages_->begin(), stages_->end(),
                                          [](const ApertiumStage& s) { return s.nullFlush; });
            }
        }
    }

    // The flag must turn false before the members go: a suspended coroutine holds its own
    // reference to it and reads it on resuming, before it touches the session.
    ~ApertiumSession() override {
        *alive_ = false;
        stop();
    }

    QString source() const override { return mode_ ? mode_->source : from_; }
    QString target() const override { return mode_ ? mode_->target : to_; }

    QCoro::Task<bool> isReady() override { co_return !cancelled_ && mode_ && stages_; }

    QCoro::Task<TranslationOutcome> translate(QString text) override {
        if (cancelled_)
            co_return TranslationOutcome{{}, TranslationError(TranslationError::Kind::cancelled)};
        if (!mode_)
            co_return TranslationOutcome{{},
                                         TranslationError(TranslationError::Kind::notInstalled)};
        if (!stages_)
            co_return TranslationOutcome{
                {}, TranslationError(TranslationError::Kind::failed, pipelineError_)};
        // Escaped so that characters with a meaning in Apertium's stream format pass as text;
        // translated() undoes it on the way out. Blank input succeeds with empty text and starts
        // no process.
        const QString input = ApertiumModes::escape(text).trimmed();
        if (input.isEmpty())
            co_return TranslationOutcome{};

        // One sentence at a time, in the order asked: wait for the running one.
        auto alive = alive_;
        // Taken only after the early returns above, because a ticket that is never served would
        // block those behind it. The first call gets 0 and runs at once as serving_ is 0; a second
        // call meanwhile gets 1 and waits until serving_ reaches 1.
        const quint64 ticket = nextTicket_++;
        while (ticket != serving_) {
            co_await wakeup_->wait();
            if (!*alive)
                co_return TranslationOutcome{{},
                                             TranslationError(TranslationError::Kind::cancelled)};
        }
        TranslationOutcome outcome;
        if (cancelled_)
            outcome.error = TranslationError(TranslationError::Kind::cancelled);
        else if (persistent_)
            outcome = co_await translatePersistent(input);
        else
            outcome = co_await translateOnce(input);
        // With the session gone, serving_ and wakeup_ no longer exist, so only the local outcome
        // may be used.
        if (!*alive)
            co_return outcome;
        // Also reached after a failure or a cancel, so that waiting sentences get their turn and
        // can report their own result.
        ++serving_;
        wakeup_->wake(); // the next sentence's turn
        co_return outcome;
    }

    void cancel() override {
        cancelled_ = true;
        stop();
    }

private:
    std::vector<std::unique_ptr<QProcess>> startChain() {
        std::vector<std::unique_ptr<QProcess>> chain;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes the programs read and write UTF-8 whatever the user's locale is, matching the
        // toUtf8() and fromUtf8() conversions here.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        for (const ApertiumStage& stage : *stages_) {
            auto process = std::make_unique<QProcess>();
            process->setProgram(stage.program);
            process->setArguments(stage.arguments);
            process->setProcessEnvironment(environment);
            process->setStandardErrorFile(QProcess::nullDevice());
            chain.push_back(std::move(process));
        }
        // Each program's output is piped into the next one. This has to be set before any of them
        // starts; only the last program's output is read here.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            chain[i]->setStandardOutputProcess(chain[i + 1].get());
        SpeechWakeup* wakeup = wakeup_.get();
        for (auto& process : chain) {
            QObject::connect(process.get(), &QProcess::finished, wakeup,
                             [wakeup] { wakeup->wake(); });
            QObject::connect(process.get(), &QProcess::errorOccurred, wakeup,
                             [wakeup] { wakeup->wake(); });
        }
        QObject::connect(chain.back().get(), &QProcess::readyReadStandardOutput, wakeup,
                         [wakeup] { wakeup->wake(); });
        for (auto& process : chain)
            process->start(QIODevice::ReadWrite | QIODevice::Unbuffered);
        return chain;
    }

    // A process that is still starting counts as running, so a chain fresh from startChain() is
    // not taken for a dead one.
    static bool allRunning(const std::vector<std::unique_ptr<QProcess>>& chain) {
        for (const auto& process : chain)
            if (process->state() == QProcess::NotRunning)
                return false;
        return true;
    }

    // Waits for news from the processes, or `ms` at most.
    SpeechWakeup::Awaiter pause(int ms) {
        SpeechWakeup* wakeup = wakeup_.get();
        // The wakeup object is the timer's context, so a shot still pending when the session is
        // destroyed is dropped. One left over from an earlier pause only wakes a loop early, which
        // then checks its conditions again.
        QTimer::singleShot(ms, wakeup, [wakeup] { wakeup->wake(); });
        return wakeup->wait();
    }

    void stop() {
        // Disconnected first, so that the finished signals brought on by the kill do not call
        // wake() in the middle of the teardown. All are killed before the first wait, so the waits
        // overlap instead of adding up.
        for (auto& process : chain_) {
            process->disconnect();
            process->kill();
        }
        for (auto& process : chain_)
            process->waitForFinished(1000);
        chain_.clear();
        // Half a sentence from the old chain must not become the start of the next chain's answer.
        buffer_.clear();
    }

    QCoro::Task<TranslationOutcome> translatePersistent(QString input) {
        // Covers the first sentence as well as a chain that was stopped by a timeout or died
        // between sentences.
        if (chain_.empty() || !allRunning(chain_)) {
            stop();
            chain_ = startChain();
        }
        // A blank before the NUL lets the tagger close the last word of the sentence.
        QByteArray bytes = input.toUtf8();
        bytes.append(' ');
        bytes.append('\0');
        chain_.front()->write(bytes);
        // Counts from the moment this sentence is sent; time spent waiting for its ticket is not
        // part of the limit.
        QElapsedTimer elapsed;
        elapsed.start();
        auto alive = alive_;
        QProcess* last = chain_.back().get();
        while (true) {
            buffer_ += last->readAllStandardOutput();
            // The NUL sent after the sentence comes back after its translation and marks the end.
            // Output can arrive in pieces, so it gathers in buffer_ until the mark is there.
            const int end = buffer_.indexOf('\0');
            if (end >= 0) {
                const QByteArray sentence = buffer_.left(end);
                buffer_.remove(0, end + 1);
                co_return TranslationOutcome{translated(sentence), std::nullopt};
            }
            if (!allRunning(chain_)) {
                stop();
                co_return TranslationOutcome{
                    {},
                    TranslationError(TranslationError::Kind::failed,
                                     QStringLiteral("The Apertium pipeline stopped."))};
            }
            if (elapsed.elapsed() > timeoutMs_) {
                // The chain has to go: its late answer would otherwise be read as the translation
                // of the next sentence.
                stop();
                co_return TranslationOutcome{{},
                                             TranslationError(TranslationError::Kind::timedOut)};
            }
            co_await pause(100);
            // Must come before the loop uses `last` or chain_ again, since cancel() has destroyed
            // the processes by then.
            if (!*alive || cancelled_)
                co_return TranslationOutcome{{},
                                             TranslationError(TranslationError::Kind::cancelled)};
        }
    }

    QCoro::Task<TranslationOutcome> translateOnce(QString input) {
        // chain_ is empty at this point, because earlier runs ended in stop(), called either below
        // or by cancel().
        chain_ = startChain();
        QByteArray bytes = input.toUtf8();
        bytes.append('\n');
        chain_.front()->write(bytes);
        // End of input is what makes these programs finish; the loop below waits for the last one
        // to exit, not for a NUL.
        chain_.front()->closeWriteChannel();
        auto alive = alive_;
        QProcess* last = chain_.back().get();
        QElapsedTimer elapsed;
        elapsed.start();
        while (last->state() != QProcess::NotRunning && elapsed.elapsed() < timeoutMs_) {
            co_await pause(100);
            if (!*alive || cancelled_)
                co_return TranslationOutcome{{},
                                             TranslationError(TranslationError::Kind::cancelled)};
        }
        // Exit state and output are read before stop(), which destroys the process `last` points
        // to.
        const bool finished = last->state() == QProcess::NotRunning;
        const QByteArray output = last->readAllStandardOutput();
        const bool ok =
            finished && last->exitStatus() == QProcess::NormalExit && last->exitCode() == 0;
        stop();
        if (!ok)
            co_return TranslationOutcome{{},
                                         TranslationError(finished
                                                              ? TranslationError::Kind::failed
                                                              : TranslationError::Kind::timedOut)};
        co_return TranslationOutcome{translated(output), std::nullopt};
    }

    QString from_;
    QString to_;
    std::optional<ApertiumMode> mode_;
    // Empty when there is no mode or when its pipeline could not be built; pipelineError_ then
    // holds the reason for the second case.
    std::optional<std::vector<ApertiumStage>> stages_;
    QString pipelineError_;
    bool persistent_ = false;
    int timeoutMs_;
    bool cancelled_ = false;
    std::vector<std::unique_ptr<QProcess>> chain_;
    // Output of the running chain not yet handed out as a sentence.
    QByteArray buffer_;
    quint64 nextTicket_ = 0;
    quint64 serving_ = 0;
    // Shared with the coroutines, so the flag outlives the session.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<SpeechWakeup> wakeup_ = std::make_unique<SpeechWakeup>();
};

// 0: the same code; 1: the same maximal identifier; 2: the pair names no region and the
// language and script agree; -1: no match.
int matchRank(const QString& pairCode, const QString& code) {
    // For a pair code "en", the code "en" ranks 0, "en-US" ranks 1 because both maximize to
    // en-Latn-US, and "en-GB" ranks 2 because only language and script agree.
    if (Locale::bcp47Identifier(pairCode) == Locale::bcp47Identifier(code))
        return 0;
    const QString pairMaximal = Locale::maximalIdentifier(pairCode);
    const QString wanted = Locale::maximalIdentifier(code);
    if (pairMaximal == wanted)
        return 1;
    const QStringList pairParts = pairMaximal.split(QLatin1Char('-'));
    const QStringList wantedParts = wanted.split(QLatin1Char('-'));
    // Any further subtag counts, so only a bare language code can reach rank 2.
    const bool namesRegion = pairCode.split(QLatin1Char('-')).size() > 1;
    if (!namesRegion && pairParts.mid(0, 2) == wantedParts.mid(0, 2))
        return 2;
    return -1;
}

} // namespace

ApertiumTranslator::ApertiumTranslator() : ApertiumTranslator(Options{}) {}

ApertiumTranslator::ApertiumTranslator(Options options) : options_(std::move(options)) {
    if (options_.systemFolder.isEmpty())
        options_.systemFolder = ApertiumModes::systemFolder();
    if (options_.packFolder.isEmpty())
        options_.packFolder = PackFolders::translation();
}

std::vector<ApertiumMode> ApertiumTranslator::modes() {
    // The scan runs under the lock, and callers get a copy, so a later rescan() cannot pull the
    // list away from a loop over it.
    std::lock_guard guard(lock_);
    if (!modes_)
        modes_ = ApertiumModes::scan(options_.systemFolder, options_.packFolder);
    return *modes_;
}

void ApertiumTranslator::rescan() {
    std::lock_guard guard(lock_);
    // Only forgets the list; the next modes() call scans. Sessions already made keep their own
    // copy of the mode.
    modes_.reset();
}

std::optional<ApertiumMode> ApertiumTranslator::mode(const QString& from, const QString& to) {
    std::optional<ApertiumMode> best;
    // One above the worst possible sum of 2 + 2, so the first match is accepted. For en to es
    // asked as "en-GB" to "es-ES" the sum is 2 + 1 = 3. On equal sums the mode scanned first
    // stays.
    int bestRank = 5;
    for (const ApertiumMode& candidate : modes()) {
        const int source = matchRank(candidate.source, from);
        const int target = matchRank(candidate.target, to);
        if (source < 0 || target < 0)
            continue;
        if (source + target < bestRank) {
            best = candidate;
            bestRank = source + target;
        }
    }
    return best;
}

QCoro::Task<QStringList> ApertiumTranslator::supportedLanguages() {
    QStringList languages;
    // Languages come in scan order, source before target, which keeps the order stable between
    // scans that find the same modes.
    for (const ApertiumMode& mode : modes())
        for (const QString& code : {mode.source, mode.target})
            if (!languages.contains(code))
                languages.append(code);
    co_return languages;
}

QCoro::Task<bool> ApertiumTranslator::isInstalled(QString from, QString to) {
    co_return mode(from, to).has_value();
}

std::unique_ptr<TranslationSession> ApertiumTranslator::makeSession(QString from, QString to) {
    // mode() may find nothing; the session is made all the same and answers with notInstalled.
    return std::make_unique<ApertiumSession>(from, to, mode(from, to), options_.timeoutMs);
}

namespace {
Installed<TranslationService>& installedService() {
    // Built on first use, so it does not depend on the order in which static objects of other
    // source files are initialized.
    static Installed<TranslationService> service(
        [] { return std::make_shared<ApertiumTranslator>(); });
    return service;
}
} // namespace

std::shared_ptr<TranslationService> TranslationService::current() {
    return installedService().get();
}

void TranslationService::install(std::shared_ptr<TranslationService> service) {
    installedService().install(std::move(service));
}

} // namespace parvane
