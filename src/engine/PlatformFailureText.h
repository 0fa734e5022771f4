#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/TranslationService.h"

#include <QString>

namespace parvane {

/// The texts of the recognizer's and the translator's failures, as the live session shows
/// them: in the interface language of the moment, like the line they appear in. The platform
/// layer's own descriptions stay in English for its logs and tests; its technical details
/// (folders, settings, program output) are left out, except the language a missing model was
/// asked for.
QString failureText(const SpeechError& error);
QString failureText(const TranslationError& error);

} // namespace parvane
