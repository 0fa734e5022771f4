#pragma once

#include "platform/Defaults.h"
#include "platform/SynthesisVoice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

/// The voice that reads a language aloud, honouring the choice kept per language in the
/// active account's preferences under "voice." followed by the language code. Keeps no cache:
/// every call asks the synthesizer for its current voices. Main thread.
namespace LocalVoices {

/// The languages for which a voice can be chosen: "en-GB", "zh-CN", "zh-TW".
const QStringList& locales();

/// The installed voices whose language is exactly `language` ("zh-CN" matches neither
/// "zh-Hans-CN" nor "zh"), best first: higher quality, then by name in the locale's order with
/// numbers compared by value.
QList<SynthesisVoice> available(const QString& language);

/// The voice to read `language` with: the stored choice when it names an installed voice of
/// exactly that language; else the best of `available`; else the synthesizer's own voice for
/// the code, which may be none. Never fails.
std::optional<SynthesisVoice> select(const QString& language, const Defaults& defaults);
std::optional<SynthesisVoice> select(const QString& language);

/// The voice's label in a voice list: its name, then " · 男声"/" · 女声" for a known gender,
/// then " · 增强"/" · 优质" above standard quality, the words in the interface language.
QString label(const SynthesisVoice& voice);

} // namespace LocalVoices

} // namespace parvane
