#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace parvane {

/// Cuts a streamed reply body into lines as its bytes arrive, in pieces split anywhere (inside
/// a line, inside a UTF-8 character, between CR and LF). A line ends at LF, at CR, or at CR LF
/// (one break); the break is not part of the line. Nothing else breaks a line: U+2028 and
/// U+2029 may sit inside a JSON event. Lines are bytes; since CR and LF never occur inside a
/// UTF-8 sequence, every complete line holds whole characters.
class EventLineReader {
public:
    /// Adds the next bytes of the body.
    void feed(QByteArrayView bytes);
    /// The next complete line, or none until more bytes arrive.
    std::optional<QByteArray> next();
    /// At the end of the body: the last line when it had no break after it.
    std::optional<QByteArray> finish();

    /// The text of an event line: what follows "data:" (exact, lower case) with spaces and
    /// tabs trimmed from both ends; none for any other line.
    static std::optional<QByteArrayView> dataOf(QByteArrayView line);

private:
    QByteArray buffer_;
    qsizetype start_ = 0;      ///< where the next line begins
    qsizetype scanned_ = 0;    ///< up to here no break was found
    bool skipNewline_ = false; ///< the last line ended at a CR: a LF right after belongs to it
};

} // namespace parvane
