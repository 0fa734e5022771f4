/*
 * Translates through a function the test can replace, for the language pairs it lists. Sessions
 * keep a reference to the service that made them, so it must outlive them, and they share its
 * hold, its answer function and its record of texts.
 */
#include "support/FakeTranslation.h"

#include "platform/Locale.h"

namespace parvane::support {

namespace {
// Keeps the first two parts of the full identifier, so en-Latn-US becomes en-Latn and the region
// plays no part in matching.
QString languageKey(const QString& code) {
    return Locale::maximalIdentifier(code).split(QLatin1Char('-')).mid(0, 2).join(QLatin1Char('-'));
}
} // namespace

QCoro::Task<bool> FakeTranslationSession::isReady() {
    co_await service_.waitWhileHeld();
    co_return installed_ && !cancelled_ && service_.ready;
}

QCoro::Task<TranslationOutcome> FakeTranslationSession::translate(QString text) {
    // Recorded before the wait, so a test can see a text whose answer is still held.
    service_.translated.append(text);
    co_await service_.waitWhileHeld();
    // Checked after the wait: a cancel during the hold decides the outcome, but does not itself
    // end the wait.
    if (cancelled_)
        co_return TranslationOutcome{{}, TranslationError(TranslationError::Kind::cancelled)};
    if (!installed_)
        co_return TranslationOutcome{{}, TranslationError(TranslationError::Kind::notInstalled)};
    if (auto answer = service_.answer(text, to_))
        co_return TranslationOutcome{*answer, std::nullopt};
    co_return TranslationOutcome{{}, TranslationError(TranslationError::Kind::failed)};
}

QCoro::Task<QStringList> FakeTranslationService::supportedLanguages() {
    QStringList languages;
    for (const auto& [from, to] : pairs)
        for (const QString& code : {from, to})
            if (!languages.contains(code))
                languages.append(code);
    co_return languages;
}

bool FakeTranslationService::has(const QString& from, const QString& to) const {
    for (const auto& [a, b] : pairs)
        if (languageKey(a) == languageKey(from) && languageKey(b) == languageKey(to))
            return true;
    return false;
}

QCoro::Task<bool> FakeTranslationService::isInstalled(QString from, QString to) {
    co_await waitWhileHeld();
    co_return has(from, to);
}

std::unique_ptr<TranslationSession> FakeTranslationService::makeSession(QString from, QString to) {
    // Whether the pair is installed is settled here; later changes to `pairs` do not reach this
    // session.
    return std::make_unique<FakeTranslationSession>(*this, from, to, has(from, to));
}

void FakeTranslationService::release() {
    hold = false;
    wakeup_.wake();
}

QCoro::Task<> FakeTranslationService::waitWhileHeld() {
    while (hold)
        co_await wakeup_.wait();
}

} // namespace parvane::support
