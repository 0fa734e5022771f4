#pragma once

#include "platform/ApertiumModes.h"
#include "platform/TranslationService.h"

#include <mutex>
#include <optional>
#include <vector>

namespace parvane {

/// On-device translation with Apertium. A session runs its mode's programs as a chain of child
/// processes with fixed argument lists and the text on standard input, never through a shell.
/// When every program can flush per sentence the chain stays up for the whole session and each
/// sentence is sent followed by NUL; otherwise a fresh chain translates each sentence.
class ApertiumTranslator final : public TranslationService {
public:
    struct Options {
        QString systemFolder;  ///< empty: `ApertiumModes::systemFolder()`
        QString packFolder;    ///< empty: `PackFolders::translation()`
        int timeoutMs = 15000; ///< the longest wait for one sentence
    };

    ApertiumTranslator();
    explicit ApertiumTranslator(Options options);

    QCoro::Task<QStringList> supportedLanguages() override;
    QCoro::Task<bool> isInstalled(QString from, QString to) override;
    std::unique_ptr<TranslationSession> makeSession(QString from, QString to) override;
    void rescan() override;

    std::vector<ApertiumMode> modes();
    /// The mode that serves the pair best: an exact maximal-identifier match before a mode that
    /// names no region.
    std::optional<ApertiumMode> mode(const QString& from, const QString& to);

private:
    Options options_;
    std::mutex lock_;
    std::optional<std::vector<ApertiumMode>> modes_;
};

} // namespace parvane
