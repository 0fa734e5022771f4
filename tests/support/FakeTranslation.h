#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/TranslationService.h"

#include <QPair>
#include <functional>
#include <vector>

namespace parvane::support {

/// A session that answers with `translate` of the shared service (by default "[target] text").
/// While the service holds answers, translations wait for `release()`.
class FakeTranslationService;

class FakeTranslationSession final : public TranslationSession {
public:
    FakeTranslationSession(FakeTranslationService& service, QString from, QString to,
                           bool installed)
        : service_(service), from_(std::move(from)), to_(std::move(to)), installed_(installed) {}

    QString source() const override { return from_; }
    QString target() const override { return to_; }
    QCoro::Task<bool> isReady() override;
    QCoro::Task<TranslationOutcome> translate(QString text) override;
    void cancel() override { cancelled_ = true; }

private:
    FakeTranslationService& service_;
    QString from_;
    QString to_;
    bool installed_;
    bool cancelled_ = false;
};

/// A translator with the installed pairs the test gives (codes compared by language key).
class FakeTranslationService final : public TranslationService {
public:
    QList<QPair<QString, QString>> pairs;
    /// The answer to a sentence; none makes the translation fail.
    std::function<std::optional<QString>(const QString& text, const QString& target)> answer =
        [](const QString& text, const QString& target) -> std::optional<QString> {
        return QStringLiteral("[%1] %2").arg(target, text);
    };
    /// While true, translations, readiness and installation answers wait for `release()`.
    bool hold = false;
    /// What `isReady` answers for installed pairs.
    bool ready = true;
    QStringList translated; ///< every text given, in order
    int rescans = 0;
    /// Called at every rescan (a test can make an installed pack appear).
    std::function<void()> onRescan;

    QCoro::Task<QStringList> supportedLanguages() override;
    QCoro::Task<bool> isInstalled(QString from, QString to) override;
    std::unique_ptr<TranslationSession> makeSession(QString from, QString to) override;
    void rescan() override {
        ++rescans;
        if (onRescan)
            onRescan();
    }

    void release();
    QCoro::Task<> waitWhileHeld();

    bool has(const QString& from, const QString& to) const;

private:
    SpeechWakeup wakeup_;
};

/// Installs a fake translator for the life of the object.
struct InstalledFakeTranslation {
    std::shared_ptr<FakeTranslationService> service = std::make_shared<FakeTranslationService>();
    InstalledFakeTranslation() { TranslationService::install(service); }
    ~InstalledFakeTranslation() { TranslationService::install(nullptr); }
    FakeTranslationService* operator->() const { return service.get(); }
};

} // namespace parvane::support
