#include "platform/SynthesisEspeak.h"

#include "platform/SynthesisReader.h"

#include <algorithm>
#include <cmath>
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

int SynthesisEspeak::wordsPerMinute(double rate) {
    // The scale has three fixed points: 0 is the slowest rate espeak-ng speaks (80 words a
    // minute), 0.5 its normal rate (175) and 1 its fastest (450). Each half of the scale runs in
    // a straight line between its two points, so a rate below 0.5 slows speech by the same share
    // of the way down to the slowest: 0.42 is 16 % of the lower half under 0.5, and speaks 16 %
    // of the way from 175 down to 80, at 160 words a minute.
    rate = std::isnan(rate) ? SynthesisUtterance::normalRate : std::clamp(rate, 0.0, 1.0);
    const double normal = espeakRATE_NORMAL;
    const double wpm = rate <= 0.5
                           ? espeakRATE_MINIMUM + (normal - espeakRATE_MINIMUM) * (rate / 0.5)
                           : normal + (espeakRATE_MAXIMUM - normal) * ((rate - 0.5) / 0.5);
    return int(std::lround(wpm));
}

bool SynthesisEspeak::synthesize(Session& session, const QString& identifier, const QString& text,
                                 int wordsPerMinute, std::vector<qint16>& samples,
                                 const std::function<bool()>& keepGoing) {
    if (!session.ready)
        return false;
    const QByteArray file = identifier.toUtf8();
    if (espeak_SetVoiceByName(file.constData()) != EE_OK)
        return false;
    // The rate is library-wide state: every utterance sets its own.
    if (espeak_SetParameter(espeakRATE, wordsPerMinute, 0) != EE_OK)
        return false;
    const QByteArray utf8 = text.toUtf8();
    Collector collector{&samples, &keepGoing};
    const espeak_ERROR result =
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, nullptr, &collector);
    return result == EE_OK;
}

} // namespace parvane
