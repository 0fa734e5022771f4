/*
 * Plays 16-bit mono samples on a PulseAudio stream, blocking the writer until the server has taken
 * them. PulseAudio runs its own mainloop thread; its callbacks do nothing but signal, and
 * `connect` and `write` wait for that signal and then look at the state again. The context and the
 * stream are created on the first write and reused until the rate changes or the connection fails.
 * If the mainloop could not be started, `loop` is null, `write` returns false and the other calls
 * do nothing.
 */
#include "platform/SynthesisPulseStream.h"

#include <QByteArray>
#include <algorithm>
#include <pulse/pulseaudio.h>

namespace parvane {

struct SynthesisPulseStream::Pulse {
    QByteArray name;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int rate = 0;

    static void contextState(pa_context*, void* data) {
        pa_threaded_mainloop_signal(static_cast<Pulse*>(data)->loop, 0);
    }
    static void streamState(pa_stream*, void* data) {
        pa_threaded_mainloop_signal(static_cast<Pulse*>(data)->loop, 0);
    }
    static void writable(pa_stream*, size_t, void* data) {
        pa_threaded_mainloop_signal(static_cast<Pulse*>(data)->loop, 0);
    }

    // Called with the mainloop lock held.
    void dropStream() {
        // The callbacks are removed first, so the state change caused by disconnecting does not
        // call back into this object.
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
    }
    void dropContext() {
        // The stream belongs to the context, so it goes first.
        dropStream();
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
    }

    // Connects the context and the stream; mainloop lock held. False when there is no server.
    bool connect(int sampleRate) {
        if (stream && rate == sampleRate && pa_stream_get_state(stream) == PA_STREAM_READY)
            return true;
        // A stream's sample rate is fixed when it is created here, so another rate needs a new
        // stream; the context can stay.
        if (stream && (rate != sampleRate || pa_stream_get_state(stream) != PA_STREAM_READY))
            dropStream();
        // A context that failed since the last utterance is replaced, which is how speech returns
        // after the sound server restarts.
        if (context && pa_context_get_state(context) != PA_CONTEXT_READY)
            dropContext();
        if (!context) {
            pa_proplist* properties = pa_proplist_new();
            pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Parvane");
            context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Parvane",
                                                   properties);
            pa_proplist_free(properties);
            if (!context)
                return false;
            pa_context_set_state_callback(context, contextState, this);
            // `PA_CONTEXT_NOAUTOSPAWN` keeps the library from starting a server of its own;
            // without one the attempt fails.
            if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                dropContext();
                return false;
            }
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY)
                    break;
                if (!PA_CONTEXT_IS_GOOD(state)) {
                    dropContext();
                    return false;
                }
                // Waiting releases the mainloop lock, so the mainloop thread can move the
                // connection on. `flush` and `wake` signal too, hence the loop that reads the
                // state afresh.
                pa_threaded_mainloop_wait(loop);
            }
        }
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(sampleRate), 1};
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, name.constData());
        stream = pa_stream_new_with_proplist(context, name.constData(), &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!stream)
            return false;
        rate = sampleRate;
        pa_stream_set_state_callback(stream, streamState, this);
        pa_stream_set_write_callback(stream, writable, this);
        // Bytes in a tenth of a second of 16-bit mono: at 22050 Hz, 2205 samples or 4410 bytes.
        const uint32_t tenth = uint32_t(sampleRate / 10 * 2);
        // The second field is the target buffer length; -1 leaves the others to the server. A
        // short buffer makes `write` come back for room often, so it asks `keepGoing` often and a
        // stop takes effect quickly.
        pa_buffer_attr attributes{uint32_t(-1), tenth, uint32_t(-1), uint32_t(-1), uint32_t(-1)};
        if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY,
                                       nullptr, nullptr) < 0) {
            dropStream();
            return false;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state)) {
                dropStream();
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }
};

SynthesisPulseStream::SynthesisPulseStream(QString name) : pulse_(std::make_unique<Pulse>()) {
    pulse_->name = name.toUtf8();
    pulse_->loop = pa_threaded_mainloop_new();
    // A loop that cannot start is freed and set to null, the mark for "no sound" that every public
    // member checks.
    if (pulse_->loop && pa_threaded_mainloop_start(pulse_->loop) < 0) {
        pa_threaded_mainloop_free(pulse_->loop);
        pulse_->loop = nullptr;
    }
}

SynthesisPulseStream::~SynthesisPulseStream() {
    if (!pulse_->loop)
        return;
    pa_threaded_mainloop_lock(pulse_->loop);
    pulse_->dropContext();
    // The lock must be released before stopping, because `pa_threaded_mainloop_stop` waits for the
    // mainloop thread, which needs that lock to finish.
    pa_threaded_mainloop_unlock(pulse_->loop);
    pa_threaded_mainloop_stop(pulse_->loop);
    pa_threaded_mainloop_free(pulse_->loop);
}

// Returns true once all samples are handed to the stream, which is before the last of them are
// heard. False means that there was no connection, that the stream failed or that `keepGoing`
// ended it; part of the samples may have been written by then.
bool SynthesisPulseStream::write(const qint16* samples, std::size_t count, int sampleRate,
                                 const std::function<bool()>& keepGoing) {
    pa_threaded_mainloop* loop = pulse_->loop;
    if (!loop)
        return false;
    pa_threaded_mainloop_lock(loop);
    bool ok = pulse_->connect(sampleRate);
    const char* bytes = reinterpret_cast<const char*>(samples);
    std::size_t left = count * sizeof(qint16);
    while (ok && left > 0) {
        // Asked on every pass, thus also after every wait, with the mainloop lock held. The
        // callback must therefore not wait for a thread that needs this lock.
        if (!keepGoing()) {
            ok = false;
            break;
        }
        // The stream may have failed during a wait. Dropping it makes the next `write` connect a
        // new one.
        if (pa_stream_get_state(pulse_->stream) != PA_STREAM_READY) {
            pulse_->dropStream();
            ok = false;
            break;
        }
        std::size_t room = pa_stream_writable_size(pulse_->stream);
        if (room == size_t(-1)) {
            ok = false;
            break;
        }
        if (room == 0) {
            // Ends when the server wants more data, the stream changes state, or `flush` or `wake`
            // signals.
            pa_threaded_mainloop_wait(loop);
            continue;
        }
        // Rounds down to whole 16-bit samples: room for 4411 bytes takes 4410, and room for 1 byte
        // takes none and waits again.
        const std::size_t n = std::min(room, left) & ~std::size_t(1);
        if (n == 0) {
            pa_threaded_mainloop_wait(loop);
            continue;
        }
        // With no free callback given, PulseAudio copies the bytes, so the caller's buffer need
        // not outlive the call.
        if (pa_stream_write(pulse_->stream, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            ok = false;
            break;
        }
        bytes += n;
        left -= n;
    }
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

void SynthesisPulseStream::finishUtterance() {
    if (!pulse_->loop)
        return;
    pa_threaded_mainloop_lock(pulse_->loop);
    // The server holds playback back until its prebuffer is filled. Triggering starts it at once,
    // so an utterance too short to fill it is still heard. Releasing the operation does not cancel
    // it; it just isn't waited for.
    if (pulse_->stream && pa_stream_get_state(pulse_->stream) == PA_STREAM_READY)
        if (pa_operation* operation = pa_stream_trigger(pulse_->stream, nullptr, nullptr))
            pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(pulse_->loop);
}

// Discards audio that is buffered but not yet played, then signals so that a waiting `write` asks
// `keepGoing` again. The caller must make `keepGoing` false beforehand, or `write` carries on with
// the remaining samples.
void SynthesisPulseStream::flush() {
    if (!pulse_->loop)
        return;
    pa_threaded_mainloop_lock(pulse_->loop);
    if (pulse_->stream && pa_stream_get_state(pulse_->stream) == PA_STREAM_READY)
        if (pa_operation* operation = pa_stream_flush(pulse_->stream, nullptr, nullptr))
            pa_operation_unref(operation);
    pa_threaded_mainloop_signal(pulse_->loop, 0);
    pa_threaded_mainloop_unlock(pulse_->loop);
}

// Taking the lock closes a gap: a writer that has just checked `keepGoing` holds it until it
// waits, so the signal cannot fall between the check and the wait.
void SynthesisPulseStream::wake() {
    if (!pulse_->loop)
        return;
    pa_threaded_mainloop_lock(pulse_->loop);
    pa_threaded_mainloop_signal(pulse_->loop, 0);
    pa_threaded_mainloop_unlock(pulse_->loop);
}

} // namespace parvane
