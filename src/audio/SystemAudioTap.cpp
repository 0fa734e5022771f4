/*
 * Follows other programs' playback streams and turns their sound into one timed mix. The first
 * listing and later server events both end in `consider`, which opens a record stream for each
 * playback stream it accepts; `onRead` queues the samples in the mixer, and `onTick` takes out
 * what the clock has made due and passes it on. All of this works on one `State`, reached through
 * raw pointers in the callbacks and touched with the loop lock held once `start` has subscribed.
 * `close` therefore clears the callbacks and ends the loop before it releases the state.
 */
#include "audio/SystemAudioTap.h"

#include "audio/AudioTap.h"
#include "audio/HostTime.h"
#include "audio/PlaybackEchoPath.h"
#include "audio/PulseConnection.h"
#include "audio/SystemAudioMixer.h"

#include <cstring>
#include <map>
#include <pulse/rtclock.h>
#include <string>
#include <unistd.h>

namespace parvane {

namespace {
constexpr pa_usec_t tick = 10 * PA_USEC_PER_MSEC;
constexpr uint32_t fragmentBytes = 320 * sizeof(float); // 20 ms at 16 kHz
// How old the mixed samples are when they leave the mixer: its priming gap, plus 12.5 ms as a
// margin for how late the server's clock may carry a stream. The reference is stamped this much
// earlier, so the echo the microphone hears is found at a positive delay.
constexpr uint64_t mixAge = 62'500'000;
} // namespace

struct SystemAudioTap::State {
    pa_context* context = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    std::unique_ptr<AudioTap> consumer;
    std::shared_ptr<PlaybackEchoPath> echo;
    AudioStreamContinuation continuation;
    AudioSink sink;
    SystemAudioMixer mixer;
    std::string ownProcess = std::to_string(getpid());
    bool closed = false;

    // Userdata of one record stream's callbacks. It lives on the heap, so its address stays the
    // same when its owner moves into `followed`. It holds our reference to the stream, which
    // `detach` gives back.
    struct Follow {
        State* state;
        uint32_t index;
        pa_stream* stream;
    };
    // Keyed by sink input index, the same key the mixer uses; `consider` and `detach` change both
    // together.
    std::map<uint32_t, std::unique_ptr<Follow>> followed;

    pa_time_event* timer = nullptr;
    uint64_t startTime = 0;
    // Samples taken from the mixer since `startTime`; together they give the host time of the next
    // sample.
    int64_t emitted = 0;

    bool isOwn(const pa_proplist* properties) const {
        const char* process = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
        const char* own = pa_proplist_gets(properties, PulseConnection::ownStreamProperty);
        return (process && ownProcess == process) || (own && std::strcmp(own, "1") == 0);
    }

    void consider(const pa_sink_input_info& info);
    void detach(uint32_t index);
    void query(uint32_t index);
    void mixDue();
    // Uses the same zero and the same conversion as `mixDue`, so arrivals and taken samples count
    // on one timeline.
    int64_t arrivalPosition() const {
        return PlaybackEchoPath::position(hostTimeNow() - startTime);
    }
};

namespace {
void onRead(pa_stream* stream, size_t, void* userdata) {
    auto* follow = static_cast<SystemAudioTap::State::Follow*>(userdata);
    // A monitor stream hands over what the server has just played: the mixer places the
    // stream by when its samples arrive.
    const int64_t arrival = follow->state->arrivalPosition();
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means the buffer is empty, and then there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // Null data with a nonzero size is a hole in the recording: nothing is queued, but it must
        // still be dropped or the loop would not advance.
        if (data)
            follow->state->mixer.push(follow->index, static_cast<const float*>(data),
                                      bytes / sizeof(float), arrival);
        pa_stream_drop(stream);
    }
}

void onFollowState(pa_stream* stream, void* userdata) {
    auto* follow = static_cast<SystemAudioTap::State::Follow*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    // The server ended our stream, usually because the program's stream moved to another
    // output: follow it there if it still exists.
    SystemAudioTap::State* owner = follow->state;
    // Copied first, because `detach` destroys the `Follow` that `userdata` points to.
    const uint32_t index = follow->index;
    owner->detach(index);
    owner->query(index);
}

void onInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* state = static_cast<SystemAudioTap::State*>(userdata);
    // `eol` is 0 for each entry, positive at the end of the list and negative on failure. The last
    // two wake `start`, which waits for the first listing.
    if (eol == 0 && info)
        state->consider(*info);
    else
        pa_threaded_mainloop_signal(state->loop, 0);
}

void onSubscribed(pa_context*, int, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<SystemAudioTap::State*>(userdata)->loop, 0);
}

void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
    auto* state = static_cast<SystemAudioTap::State*>(userdata);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
        state->detach(index);
    else if (!state->followed.count(index))
        state->query(index);
}

void onTick(pa_mainloop_api*, pa_time_event* event, const timeval*, void* userdata) {
    auto* state = static_cast<SystemAudioTap::State*>(userdata);
    if (state->closed)
        return;
    state->mixDue();
    // A time event fires once, so it is armed again here. Delays don't add up in the mix, since
    // `mixDue` counts from the clock and not from ticks.
    pa_context_rttime_restart(state->context, event, pa_rtclock_now() + tick);
}
} // namespace

void SystemAudioTap::State::consider(const pa_sink_input_info& info) {
    // The same input can be reported by both an event and the first listing; the second report
    // stops here.
    if (closed || followed.count(info.index) || isOwn(info.proplist))
        return;
    const pa_sample_spec spec = {PA_SAMPLE_FLOAT32NE, 16000, 1};
    pa_stream* stream = pa_stream_new(context, "Parvane • System Audio", &spec, nullptr);
    if (!stream)
        return;
    auto follow = std::make_unique<Follow>(Follow{this, info.index, stream});
    // Has to be set before connecting: it limits the recording to this one input instead of
    // everything its output plays.
    pa_stream_set_monitor_stream(stream, info.index);
    pa_stream_set_read_callback(stream, onRead, follow.get());
    pa_stream_set_state_callback(stream, onFollowState, follow.get());
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = fragmentBytes;
    // With DONT_MOVE the server ends the stream instead of moving it, and `onFollowState` then
    // looks the input up again. The last flag lets an idle device suspend although we record from
    // it.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                         PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
    if (pa_stream_connect_record(stream, nullptr, &attributes, flags) < 0) {
        // `follow` is destroyed on return, so the callbacks must let go of it first.
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        return;
    }
    mixer.add(info.index);
    followed[info.index] = std::move(follow);
}

void SystemAudioTap::State::detach(uint32_t index) {
    auto it = followed.find(index);
    if (it == followed.end())
        return;
    pa_stream* stream = it->second->stream;
    // Cleared before disconnecting: otherwise the change to terminated would reach
    // `onFollowState`, which would detach again and query the input we are leaving.
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    mixer.remove(index);
    followed.erase(it);
}

void SystemAudioTap::State::query(uint32_t index) {
    if (closed)
        return;
    // Releasing the operation does not cancel it; the answer comes later through `onInputInfo`.
    if (pa_operation* operation = pa_context_get_sink_input_info(context, index, onInputInfo, this))
        pa_operation_unref(operation);
}

void SystemAudioTap::State::mixDue() {
    const uint64_t now = hostTimeNow();
    // Whatever time has passed is made up in one block: a tick 10 ms after the last gives about
    // 160 samples, one 25 ms after it about 400.
    const int64_t due = PlaybackEchoPath::position(now - startTime) - emitted;
    if (due <= 0)
        return;
    const std::vector<float> mix = mixer.take(size_t(due));
    // One sample at 16 kHz lasts 62,500 ns, so with 1,600 samples emitted the block begins 100 ms
    // after `startTime`.
    const uint64_t first = startTime + uint64_t(emitted) * 62'500;
    emitted += due;
    const AudioBuffer block = AudioBuffer::fromFloats(tapFormat(), mix.data(), qsizetype(due));
    if (auto converted = consumer->convert(block)) {
        // The sink comes first because the buffer is moved away into the continuation.
        if (sink)
            sink(*converted);
        continuation.yield(std::move(*converted));
    }
    // The path gets the block before conversion, stamped `mixAge` earlier: 100 ms becomes 37.5 ms.
    // The check keeps the unsigned subtraction from wrapping.
    if (echo)
        echo->reference(block, first > mixAge ? first - mixAge : 0);
}

std::variant<std::unique_ptr<SystemAudioTap>, AudioInputIssue> SystemAudioTap::make() {
    auto connected = PulseConnection::connect("Parvane Capture");
    if (auto* code = std::get_if<int>(&connected))
        return AudioInputIssue::system(*code);
    std::unique_ptr<SystemAudioTap> tap(new SystemAudioTap);
    tap->connection_ = std::move(std::get<std::unique_ptr<PulseConnection>>(connected));
    return tap;
}

SystemAudioTap::~SystemAudioTap() {
    close();
}

std::optional<AudioInputIssue> SystemAudioTap::start(const AudioFormat& format,
                                                     std::shared_ptr<PlaybackEchoPath> echo,
                                                     AudioStreamContinuation continuation,
                                                     AudioSink sink) {
    // A tap starts once: `state_` stays set even when subscribing or listing fails, and after
    // `close` there is no connection. Only a missing converter, found before `state_` is made,
    // leaves room for another try.
    if (!connection_ || state_)
        return AudioInputIssue::system(PA_ERR_BADSTATE);
    auto consumer = AudioTap::make(tapFormat(), format);
    if (!consumer)
        return AudioInputIssue::system(PA_ERR_NOTSUPPORTED);
    state_ = std::make_shared<State>();
    State& state = *state_;
    state.context = connection_->context();
    state.loop = connection_->loop();
    state.consumer = std::move(consumer);
    // The mix is already in the echo format, so the reference needs no converter of its own.
    state.echo = std::move(echo);
    state.continuation = std::move(continuation);
    state.sink = std::move(sink);

    PulseConnection::Lock lock(*connection_);
    state.startTime = hostTimeNow();
    // Watching begins before listing, so a stream that appears in between is not missed.
    pa_context_set_subscribe_callback(state.context, onEvent, &state);
    if (!connection_->await(pa_context_subscribe(state.context, PA_SUBSCRIPTION_MASK_SINK_INPUT,
                                                 onSubscribed, &state)) ||
        !connection_->await(
            pa_context_get_sink_input_info_list(state.context, onInputInfo, &state))) {
        const int code = connection_->lastError();
        // A wait that merely ran out may leave no error in the context; it is reported as a
        // timeout.
        return AudioInputIssue::system(code ? code : int(PA_ERR_TIMEOUT));
    }
    // Armed only after the listing; the first tick also covers the time that took, counted from
    // `startTime`.
    state.timer = pa_context_rttime_new(state.context, pa_rtclock_now() + tick, onTick, &state);
    if (!state.timer)
        return AudioInputIssue::system(connection_->lastError());
    return std::nullopt;
}

void SystemAudioTap::close() {
    if (connection_) {
        if (state_) {
            PulseConnection::Lock lock(*connection_);
            State& state = *state_;
            // Set under the lock, so no later callback opens a stream, sends a query or mixes.
            state.closed = true;
            pa_context_set_subscribe_callback(state.context, nullptr, nullptr);
            if (state.timer) {
                pa_threaded_mainloop_get_api(connection_->loop())->time_free(state.timer);
                state.timer = nullptr;
            }
            // `detach` erases the entry, so each round starts again from the first one left.
            while (!state.followed.empty())
                state.detach(state.followed.begin()->first);
        }
        // The lock's scope has ended by here: its unlock needs the loop to exist still, and the
        // loop thread must be able to run to its end.
        connection_.reset(); // ends the loop thread: no callback runs after this
    }
    state_.reset();
}

int SystemAudioTap::followedStreams() const {
    if (!connection_ || !state_)
        return 0;
    // The loop thread changes `followed`, so even reading its size needs the lock.
    PulseConnection::Lock lock(*connection_);
    return int(state_->followed.size());
}

} // namespace parvane
