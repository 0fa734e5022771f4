/*
 * Carries audio into an analyzer and results back out of it, and holds the process-wide
 * recognizer. Sample buffers go through a bounded queue under a mutex, where a worker blocks until
 * a buffer, the end or a cancel arrives. Results travel the other way through a channel whose
 * producer posts an event to the reader's thread, which resumes the coroutine suspended in
 * `next()`. Both ends share each queue through a `shared_ptr`, so it outlives whichever handle
 * goes first.
 */
#include "platform/SpeechRecognizer.h"

#include "platform/Installed.h"
#include "platform/SpeechPocketsphinx.h"
#include "platform/SpeechStreams.h"

#include <QPointer>
#include <mutex>

namespace parvane {

// There is no default case, so a new kind yields an empty text until it gets a case here.
QString SpeechError::description() const {
    QString text;
    switch (kind_) {
    case Kind::unavailable:
        text = QStringLiteral("Speech recognition is not available on this computer.");
        break;
    case Kind::unsupportedLocale:
        text = QStringLiteral("No installed speech model serves this language.");
        break;
    case Kind::modelBroken:
        text = QStringLiteral("The speech model could not be loaded.");
        break;
    case Kind::format:
        text = QStringLiteral("The audio format does not suit the speech model.");
        break;
    case Kind::state:
        text = QStringLiteral("The speech analyzer was used out of order.");
        break;
    case Kind::decoder:
        text = QStringLiteral("The speech decoder failed.");
        break;
    }
    // The detail follows after one space: a decoder error with the detail "code 3" reads "The
    // speech decoder failed. code 3".
    if (!detail_.isEmpty())
        text += QLatin1Char(' ') + detail_;
    return text;
}

SpeechWakeup::~SpeechWakeup() {
    resumeAll();
}

// Several calls before the event loop runs post several events; the first resumes the waiters and
// the later ones find an empty list.
void SpeechWakeup::wake() {
    QMetaObject::invokeMethod(
        this, [this] { resumeAll(); }, Qt::QueuedConnection);
}

void SpeechWakeup::resumeAll() {
    // Taking the list out first lets a resumed coroutine call `wait()` again: it joins the fresh
    // `waiters_` and not the vector being walked. The loop touches nothing but the local list, so
    // a waiter may also destroy this object.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto handle : waiters)
        handle.resume();
}

namespace detail {

void SpeechInputState::push(std::vector<std::int16_t> samples) {
    {
        std::lock_guard guard(lock);
        if (finished || cancelled)
            return;
        buffers.push_back(std::move(samples));
        // The oldest buffers go first. With a capacity of 150, the 151st unread buffer pushes out
        // the first and `dropped` goes up by one.
        while (int(buffers.size()) > capacity) {
            buffers.pop_front();
            ++dropped;
        }
    }
    changed.notify_all();
}

void SpeechInputState::finish() {
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    changed.notify_all();
}

// Unlike `finish()`, this throws away the buffers still queued, and `take` reports it ahead of
// everything else.
void SpeechInputState::cancel() {
    {
        std::lock_guard guard(lock);
        cancelled = true;
        buffers.clear();
    }
    changed.notify_all();
}

SpeechInputState::Take SpeechInputState::take(std::vector<std::int16_t>& out,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock);
    // The predicate is checked before sleeping and after each wakeup, so news that came before the
    // call is not missed and a spurious wakeup does not end the wait.
    changed.wait_for(guard, timeout, [&] { return cancelled || finished || !buffers.empty(); });
    if (cancelled)
        return Take::cancelled;
    // Buffers rank above `finished`: with two left after `finish()`, two calls return `buffer` and
    // the third returns `finished`.
    if (!buffers.empty()) {
        out = std::move(buffers.front());
        buffers.pop_front();
        return Take::buffer;
    }
    return finished ? Take::finished : Take::timeout;
}

void SpeechResultChannel::push(SpeechResult result) {
    std::lock_guard guard(lock);
    if (ended)
        return;
    queue.push_back(std::move(result));
    wake();
}

// The first end wins, so a later error cannot replace the outcome. Queued results stay for the
// reader.
void SpeechResultChannel::end(std::optional<SpeechError> error) {
    std::lock_guard guard(lock);
    if (ended)
        return;
    ended = true;
    failure = std::move(error);
    wake();
}

void SpeechResultChannel::wake() {
    // Posting under the lock is safe: the receiver is cleared under the same lock before it is
    // deleted, and deleting a QObject discards the events posted to it.
    if (signal)
        signal->wake();
}

} // namespace detail

SpeechInput::SpeechInput(int capacity) : state_(std::make_shared<detail::SpeechInputState>()) {
    // A capacity of zero or less becomes 1, since `push` would otherwise drop the very buffer it
    // had just added.
    state_->capacity = capacity > 0 ? capacity : 1;
}

void SpeechInput::yield(std::vector<std::int16_t> samples) const {
    state_->push(std::move(samples));
}

void SpeechInput::finish() const {
    state_->finish();
}

bool SpeechInput::finished() const {
    std::lock_guard guard(state_->lock);
    return state_->finished;
}

int SpeechInput::dropped() const {
    std::lock_guard guard(state_->lock);
    return state_->dropped;
}

SpeechResults::SpeechResults()
    : channel_(std::make_shared<detail::SpeechResultChannel>()), signal_(new SpeechWakeup) {
    channel_->signal = signal_;
}

SpeechResults::~SpeechResults() {
    {
        std::lock_guard guard(channel_->lock);
        channel_->signal = nullptr;
        channel_->ended = true;
    }
    // A reader still waiting wakes up, finds the sequence ended and returns.
    signal_->resumeAll();
    delete signal_;
}

QCoro::Task<std::optional<SpeechResult>> SpeechResults::next() {
    // Keep the channel and the signal object alive across the suspension even if the owner of
    // these results is destroyed meanwhile; a destroyed signal object ends the wait.
    auto channel = channel_;
    QPointer<SpeechWakeup> signal = signal_;
    while (true) {
        {
            std::lock_guard guard(channel->lock);
            // The queue is looked at before `ended`, so results pushed before the end are still
            // delivered.
            if (!channel->queue.empty()) {
                SpeechResult result = std::move(channel->queue.front());
                channel->queue.pop_front();
                co_return result;
            }
            if (channel->ended)
                co_return std::nullopt;
        }
        if (!signal)
            co_return std::nullopt;
        // The lock is released by now, so the producer can push. A push in the gap before
        // suspending is not lost: its event waits for this thread's event loop, which runs again
        // after the coroutine has suspended.
        co_await signal->wait();
        if (!signal)
            co_return std::nullopt;
    }
}

std::optional<SpeechError> SpeechResults::failure() const {
    std::lock_guard guard(channel_->lock);
    return channel_->failure;
}

// True once the reader has drained the queue as well, so it can lag behind the producer's `end`.
bool SpeechResults::ended() const {
    std::lock_guard guard(channel_->lock);
    return channel_->ended && channel_->queue.empty();
}

namespace {
Installed<SpeechRecognizer>& installedRecognizer() {
    // Built on first use; the language makes this initialization thread-safe.
    static Installed<SpeechRecognizer> recognizer(
        [] { return std::make_shared<PocketsphinxRecognizer>(); });
    return recognizer;
}
} // namespace

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::current() {
    return installedRecognizer().get();
}

void SpeechRecognizer::install(std::shared_ptr<SpeechRecognizer> recognizer) {
    installedRecognizer().install(std::move(recognizer));
}

} // namespace parvane
