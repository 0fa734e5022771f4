#pragma once

#include <QSignalSpy>
#include <QTest>

namespace parvane::support {

/// How long a test waits for work to finish before it counts as never finishing: a minute,
/// which a loaded machine running the sanitizer build still keeps well within. The wait ends
/// as soon as the work is done, so a passing test costs no more than the work itself.
inline constexpr int workCeilingMs = 60000;

/// Runs the event loop until `done` holds, for at most `workCeilingMs`; whether it came true.
/// For waits on work (a lookup, a reply, a layout); a check that something does not happen
/// needs a clock of its own instead.
template <typename Predicate> [[nodiscard]] bool waitFor(Predicate done) {
    return QTest::qWaitFor(done, workCeilingMs);
}

/// Runs the event loop until `spy` has caught `count` signals in all, for at most
/// `workCeilingMs`; whether it did.
[[nodiscard]] inline bool waitForSignals(QSignalSpy& spy, qsizetype count = 1) {
    return waitFor([&] { return spy.count() >= count; });
}

} // namespace parvane::support
