#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

namespace parvane {

/// The one espeak-ng library instance of the process. espeak-ng keeps global state, so every
/// use goes through `lock()`; the library is initialized on first use for synchronous
/// synthesis (samples are handed back, espeak-ng plays nothing itself).
namespace SynthesisEspeak {

/// Holds the library lock; `ready` is false when espeak-ng could not be initialized.
struct Session {
    std::unique_lock<std::mutex> lock;
    bool ready = false;
    int sampleRate = 0;
};
Session lock();

/// espeak-ng's speaking rate in words per minute for a rate on the utterance's scale (0 the
/// slowest, 0.5 the normal rate, 1 the fastest; outside values are held to the ends).
int wordsPerMinute(double rate);

/// Synthesizes `text` with the voice whose identifier is `identifier`, spoken at `wordsPerMinute`,
/// into 16-bit mono samples at the session's sample rate. `keepGoing` is asked between blocks;
/// returning false stops synthesis. False when the voice or the rate cannot be set or synthesis
/// fails.
bool synthesize(Session& session, const QString& identifier, const QString& text,
                int wordsPerMinute, std::vector<qint16>& samples,
                const std::function<bool()>& keepGoing);

} // namespace SynthesisEspeak

} // namespace parvane
