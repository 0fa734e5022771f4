#include "platform/SynthesisEspeak.h"

#include <espeak-ng/speak_lib.h>

namespace parvane {
namespace {

std::mutex espeakMutex;
int espeakRate = 0; // > 0 once initialized, < 0 when initialization failed

struct Collector {
    std::vector<qint16>* samples;
    const std::function<bool()>* keepGoing;
};

int collect(short* wave, int count, espeak_EVENT* events) {
    auto* collector = static_cast<Collector*>(events ? events->user_data : nullptr);
    if (!collector)
        return 0;
    if (wave && count > 0)
        collector->samples->insert(collector->samples->end(), wave, wave + count);
    return (*collector->keepGoing)() ? 0 : 1; // 1 aborts synthesis
}

} // namespace

SynthesisEspeak::Session SynthesisEspeak::lock() {
    Session session{std::unique_lock(espeakMutex)};
    if (espeakRate == 0) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0);
        espeakRate = rate > 0 ? rate : -1;
        if (espeakRate > 0)
            espeak_SetSynthCallback(collect);
    }
    session.ready = espeakRate > 0;
    session.sampleRate = std::max(espeakRate, 0);
    return session;
}

bool SynthesisEspeak::synthesize(Session& session, const QString& identifier, const QString& text,
                                 std::vector<qint16>& samples,
                                 const std::function<bool()>& keepGoing) {
    if (!session.ready)
        return false;
    const QByteArray file = identifier.toUtf8();
    if (espeak_SetVoiceByName(file.constData()) != EE_OK)
        return false;
    const QByteArray utf8 = text.toUtf8();
    Collector collector{&samples, &keepGoing};
    const espeak_ERROR result =
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, nullptr, &collector);
    return result == EE_OK;
}

} // namespace parvane
