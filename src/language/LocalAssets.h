#pragma once

#include "platform/CancellationToken.h"
#include "platform/PackInstaller.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TranslationService.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace parvane {

/// The on-device assets a local session needs: a speech model for the source and an installed
/// translation pair. Every answer is asked afresh of the recognizer, the translator and the
/// pack catalog; nothing is kept here. Asynchronous members complete on the main thread.
namespace LocalAssets {

/// What can be done about one translation pair.
enum class TextModelStatus {
    installed,   ///< an installed pair translates it
    supported,   ///< the pack catalog offers a pack for it
    unsupported, ///< neither
};

/// The preparation request for a pair: which pair's pack to download and install.
struct TextModelConfiguration {
    QString source;
    QString target;
    bool operator==(const TextModelConfiguration&) const = default;
};

/// The answer about one translation pair.
struct TextModel {
    QString source; ///< maximal identifier of the pair's source language
    QString target; ///< maximal identifier of the pair's target language
    TextModelStatus status = TextModelStatus::unsupported;
    bool highFidelity = false; ///< always false: the translator has one strategy

    /// A new session over the installed pair; use only when `status` is `installed`.
    std::unique_ptr<TranslationSession> session() const;
    /// The request with which the translation packs view installs the pair's pack.
    TextModelConfiguration configuration() const { return {source, target}; }

    bool operator==(const TextModel&) const = default;
};

/// The candidates with the language key of `requested`, best first: the exact code, then the
/// one with the same maximal identifier as the wanted language ("en" wants British English),
/// then the others in code-point order; stable within a rank.
QStringList orderedCodes(const QString& requested, const QStringList& candidates);

/// A new analyzer for an installed speech locale (the recognizer module of a local run), or
/// none with the reason in `error`.
std::unique_ptr<SpeechAnalyzer> module(const QString& locale, std::optional<SpeechError>* error);

/// The speech locales that can be offered: the installed ones, then those the pack catalog
/// offers, each once. A catalog that cannot be read adds nothing. Once `cancel` fires it stops
/// at its next step, and what it gives means nothing.
QCoro::Task<QStringList> supportedSpeechLocales(bool freshCatalog = false,
                                                CancellationToken cancel = {});
/// The installed speech locales.
QCoro::Task<QStringList> installedSpeechLocales();
/// Whether the speech model for `locale` is installed: an installed locale with the same
/// maximal identifier.
QCoro::Task<bool> speechInstalled(QString locale);

/// The translation languages (BCP-47 codes): those of installed pairs, then those of the
/// catalog's packs, each once.
QCoro::Task<QStringList> translationLanguages(CancellationToken cancel = {});
/// The status of the ordered pair (`source`, `target`) among the installed pairs and the
/// catalog's packs.
QCoro::Task<TextModelStatus> pairStatus(QString source, QString target,
                                        CancellationToken cancel = {});

/// The best pair for the two codes, never nothing: an installed pair at once; else the first
/// supported one (best target code, then best source code); else `unsupported` with the codes
/// exactly as given. Once `cancel` fires it stops at its next step (a catalog read is dropped
/// at once), and its answer means nothing: the caller checks its token.
QCoro::Task<TextModel> textModel(QString source, QString target, CancellationToken cancel = {});

/// Downloads and installs the pack that serves `configuration`, with progress 0…1. Fails with
/// `notOffered` when the catalog has none.
QCoro::Task<std::optional<PackError>> prepare(TextModelConfiguration configuration,
                                              std::function<void(double)> progress);

/// A pack failure in the interface language; the technical detail, if any, follows as the
/// platform gives it.
QString describe(const PackError& error);

} // namespace LocalAssets

} // namespace parvane
