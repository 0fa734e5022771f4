/*
 * Captures a microphone through a sound-server record stream and passes each converted block to a
 * sink, then to the echo path or the continuation. `start` works in a fixed order under the
 * connection's lock: look up the source, build a converter for its rate and channels, connect the
 * stream, wait until it is ready. After that `onRead` drains the stream into the shared `Route`.
 * `stop` takes down the stream, then the connection, then the callback's hold on the route; a
 * failed `start` gets there through the destructor.
 */
#include "audio/MicrophoneEngine.h"

#include "audio/AudioTap.h"
#include "audio/HostTime.h"
#include "audio/PlaybackEchoPath.h"
#include "audio/PulseConnection.h"

#include <cstring>

namespace parvane {

struct MicrophoneEngine::Route {
    AudioFormat input;
    std::unique_ptr<AudioTap> converter;
    AudioSink sink;
    std::shared_ptr<PlaybackEchoPath> echo;
    AudioStreamContinuation continuation;
    // Counts converted frames, not the source's, so this rate must be that of
    // `PlaybackEchoPath::format()`.
    SampleClock clock{16000};

    void deliver(const void* data, size_t bytes) {
        const qsizetype frames = qsizetype(bytes / size_t(input.bytesPerFrame()));
        if (frames <= 0)
            return;
        // The block's first sample is one block length old on arrival: 1024 frames at 48 kHz put
        // it 21.3 ms back. Read before converting, so that conversion time does not shift the
        // stamp.
        const uint64_t measured = hostTimeNow() - uint64_t(double(frames) * 1e9 / input.sampleRate);
        AudioBuffer buffer(input, frames);
        std::memcpy(buffer.floatData(), data, size_t(frames) * input.bytesPerFrame());
        auto converted = converter->convert(buffer);
        if (!converted)
            return;
        // Comes first because the yield below moves the block away.
        if (sink)
            sink(*converted);
        if (echo)
            echo->microphone(*converted, clock.stamp(converted->frameLength(), measured));
        else
            continuation.yield(std::move(*converted));
    }
};

namespace {
constexpr int blockFrames = 1024;

struct SourceQuery {
    const PulseConnection* connection;
    bool done = false;
    bool found = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

// Called once per matching source with `eol` 0, then once more with a nonzero `eol` at the end of
// the list or on failure. Only that last call wakes the waiting `start`; after a failure `found`
// is still false.
void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol == 0 && info && !query->found) {
        query->found = true;
        query->spec = info->sample_spec;
        query->map = info->channel_map;
    }
    if (eol != 0) {
        query->done = true;
        query->connection->signal();
    }
}

void onRead(pa_stream* stream, size_t, void* userdata) {
    auto& route = **static_cast<std::shared_ptr<MicrophoneEngine::Route>*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty, and then there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data) // a hole (lost data) is skipped; the stamps re-anchor after a long one
            route.deliver(data, bytes);
        // A hole is dropped too, or the next peek would return it again.
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream*, void* userdata) {
    static_cast<const PulseConnection*>(userdata)->signal();
}
} // namespace

std::variant<std::unique_ptr<MicrophoneEngine>, CaptionError>
MicrophoneEngine::start(const std::optional<QString>& device, const AudioFormat& format,
                        std::shared_ptr<PlaybackEchoPath> echo,
                        AudioStreamContinuation continuation, AudioSink sink) {
    auto connected = PulseConnection::connect("Parvane");
    if (auto* code = std::get_if<int>(&connected))
        return CaptionError::message(pulseErrorText(*code));
    std::unique_ptr<MicrophoneEngine> engine(new MicrophoneEngine);
    engine->connection_ = std::move(std::get<std::unique_ptr<PulseConnection>>(connected));
    PulseConnection& connection = *engine->connection_;

    // Declared after `engine`, so an early return releases the lock before the engine's destructor
    // runs `stop`, which takes it again.
    PulseConnection::Lock lock(connection);
    const QByteArray name = device ? device->toUtf8() : QByteArray("@DEFAULT_SOURCE@");
    SourceQuery query{&connection};
    if (!connection.await(pa_context_get_source_info_by_name(connection.context(), name.constData(),
                                                             onSource, &query)) ||
        !query.found) {
        // The lookup can end without an error code; "no such entity" then stands in for it.
        const int code = connection.lastError();
        return CaptionError::message(pulseErrorText(code ? code : int(PA_ERR_NOENTITY)));
    }
    if (query.spec.rate == 0 || query.spec.channels == 0)
        return CaptionError::format();
    const AudioFormat input{SampleFormat::float32, double(query.spec.rate),
                            int(query.spec.channels)};
    auto converter = AudioTap::make(input, echo ? PlaybackEchoPath::format() : format);
    if (!converter)
        return CaptionError::format();

    auto route = std::make_shared<Route>();
    route->input = input;
    route->converter = std::move(converter);
    route->sink = std::move(sink);
    route->echo = std::move(echo);
    route->continuation = std::move(continuation);

    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, query.spec.rate, query.spec.channels};
    engine->stream_ =
        pa_stream_new(connection.context(), "Parvane • Microphone", &spec, &query.map);
    if (!engine->stream_)
        return CaptionError::message(pulseErrorText(connection.lastError()));
    // A heap copy of the pointer gives the C callback a stable address; `stop` deletes it.
    engine->holder_ = new std::shared_ptr<Route>(route);
    pa_stream_set_state_callback(engine->stream_, onStreamState, &connection);
    pa_stream_set_read_callback(engine->stream_, onRead, engine->holder_);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    // In bytes, so the fragment grows with the channel count while staying 1024 frames long.
    attributes.fragsize = uint32_t(blockFrames * input.bytesPerFrame());
    if (pa_stream_connect_record(engine->stream_, device ? name.constData() : nullptr, &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        return CaptionError::message(pulseErrorText(connection.lastError()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(engine->stream_);
        if (state == PA_STREAM_READY)
            break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (!PA_STREAM_IS_GOOD(state) || left <= std::chrono::steady_clock::duration::zero()) {
            const int code = connection.lastError();
            return CaptionError::message(pulseErrorText(code ? code : int(PA_ERR_TIMEOUT)));
        }
        // The cast cuts off fractions: 0.4 ms left would become a wait of zero, so one millisecond
        // is added.
        connection.waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                           std::chrono::milliseconds(1));
    }
    pa_stream_set_state_callback(engine->stream_, nullptr, nullptr);
    return engine;
}

MicrophoneEngine::~MicrophoneEngine() {
    stop();
}

void MicrophoneEngine::stop() {
    if (connection_) {
        if (stream_) {
            // Scoped to this block, so the lock is released before the connection it refers to is
            // destroyed.
            PulseConnection::Lock lock(*connection_);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        connection_.reset(); // ends the loop thread
    }
    // Freed only once the loop thread has ended, since `onRead` dereferences it there. Null after
    // an early failure or a second call, which delete accepts.
    delete holder_;
    holder_ = nullptr;
}

} // namespace parvane
