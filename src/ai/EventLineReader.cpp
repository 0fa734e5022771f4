/*
 * Turns arbitrarily split bytes into lines by keeping the unread tail in one buffer and moving
 * offsets through it. After each feed the caller takes lines from next until it answers none, and
 * calls finish once the body has ended. The scan position survives between calls, so a long
 * unfinished line is not searched again from its beginning.
 */
#include "ai/EventLineReader.h"

#include <cstring>

namespace parvane {

void EventLineReader::feed(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    // Drop what was handed out already before the buffer grows.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // Both offsets move back by the same amount, so they still name the same bytes.
        buffer_.remove(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(bytes.data(), bytes.size());
}

std::optional<QByteArray> EventLineReader::next() {
    // With "a\r" and then "\nb", the first piece already yields "a"; the LF is skipped here, so no
    // empty line appears before "b".
    if (skipNewline_ && start_ < buffer_.size()) {
        skipNewline_ = false;
        if (buffer_[start_] == '\n') {
            ++start_;
            scanned_ = std::max(scanned_, start_);
        }
    }
    const char* data = buffer_.constData();
    const qsizetype size = buffer_.size();
    qsizetype at = std::max(scanned_, start_);
    while (at < size && data[at] != '\n' && data[at] != '\r') {
        // memchr finds the next LF fast; a CR before it ends the line sooner.
        const void* lf = std::memchr(data + at, '\n', size_t(size - at));
        const qsizetype end = lf ? qsizetype(static_cast<const char*>(lf) - data) : size;
        const void* cr = std::memchr(data + at, '\r', size_t(end - at));
        at = cr ? qsizetype(static_cast<const char*>(cr) - data) : end;
    }
    if (at >= size) {
        scanned_ = size;
        return std::nullopt;
    }
    // The line is a deep copy, so later changes to the buffer do not affect it.
    QByteArray line(data + start_, at - start_);
    if (data[at] == '\r') {
        if (at + 1 < size) {
            if (data[at + 1] == '\n')
                ++at;
        } else {
            skipNewline_ = true;
        }
    }
    start_ = at + 1;
    scanned_ = start_;
    return line;
}

std::optional<QByteArray> EventLineReader::finish() {
    skipNewline_ = false;
    // Expects next to have been drained first; otherwise the remainder would still contain line
    // breaks.
    if (start_ >= buffer_.size())
        return std::nullopt;
    QByteArray line = buffer_.mid(start_);
    start_ = scanned_ = buffer_.size();
    return line;
}

std::optional<QByteArrayView> EventLineReader::dataOf(QByteArrayView line) {
    if (!line.startsWith("data:"))
        return std::nullopt;
    // The result points into the caller's bytes and is valid only as long as they are.
    QByteArrayView rest = line.sliced(5);
    while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.chop(1);
    return rest;
}

} // namespace parvane
