/*
 * Starts the inputs whose streams were passed and returns a warning text for each that failed, so
 * one failing source does not keep the other from starting. An echo path, made first when both
 * streams are present, is handed to both sources. Sources that started are kept as members until
 * stop(), which the destructor also runs.
 */
#include "audio/CaptureInputs.h"

#include "audio/AudioInputIssue.h"
#include "audio/AudioInputs.h"
#include "audio/MicrophoneEngine.h"
#include "audio/PlaybackEchoPath.h"
#include "audio/SystemAudioTap.h"
#include "workspace/InterfaceText.h"

#include <optional>
#include <variant>

namespace parvane {

namespace {
const QString separator = QStringLiteral(" \u00B7 ");
}

CaptureInputs::CaptureInputs() = default;

CaptureInputs::~CaptureInputs() {
    stop();
}

QStringList CaptureInputs::start(const CaptureOptions& options, const AudioFormat& format,
                                 AudioStreamContinuation microphone,
                                 AudioStreamContinuation playback, AudioSink sink) {
    QStringList warnings;
    // Made before either source because both take it in their start calls.
    if (microphone && playback)
        echoPath_ = PlaybackEchoPath::make(format, microphone);

    if (playback) {
        std::optional<AudioInputIssue> failure;
        auto made = SystemAudioTap::make();
        if (auto* issue = std::get_if<AudioInputIssue>(&made)) {
            failure = *issue;
        } else {
            auto tap = std::move(std::get<std::unique_ptr<SystemAudioTap>>(made));
            failure = tap->start(format, echoPath_, playback, sink);
            // Only a tap that started becomes a member; a failed one is destroyed at the end of
            // this block.
            if (!failure)
                systemTap_ = std::move(tap);
        }
        if (failure) {
            // Ends the stream, since no tap will feed it now.
            playback.finish();
            warnings.append(L("电脑声音") + separator + failure->description());
        }
    }

    if (microphone) {
        std::optional<QString> failure;
        std::optional<QString> device;
        // An empty UID leaves `device` unset; a UID that is not listed fails instead of falling
        // back to another microphone.
        if (!options.deviceUID.isEmpty()) {
            const auto listed = AudioInputs::microphones();
            for (const AudioInputDevice& entry : listed)
                if (entry.id == options.deviceUID) {
                    device = entry.id;
                    break;
                }
            if (!device)
                failure = AudioInputIssue::device().description();
        }
        if (!failure) {
            auto started = MicrophoneEngine::start(device, format, echoPath_, microphone, sink);
            if (auto* error = std::get_if<CaptionError>(&started))
                failure = error->description();
            else
                engines_.push_back(std::move(std::get<std::unique_ptr<MicrophoneEngine>>(started)));
        }
        if (failure) {
            microphone.finish();
            warnings.append(L("麦克风") + separator + *failure);
        }
    }
    return warnings;
}

void CaptureInputs::stop() {
    // The sources stop before the echo path they were given, so it still exists while they shut
    // down.
    for (auto& engine : engines_)
        engine->stop();
    engines_.clear();
    if (systemTap_) {
        systemTap_->close();
        systemTap_.reset();
    }
    if (echoPath_) {
        echoPath_->stop();
        echoPath_.reset();
    }
}

} // namespace parvane
