#pragma once

#include "platform/SharedNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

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

/// Whether no service call made on the main thread is under way: every request of its shared
/// network manager has its answer, and the coroutine that awaited it has run on to its next
/// wait (a reply's end resumes its caller at once).
[[nodiscard]] inline bool networkIdle() {
    const QList<QNetworkReply*> replies =
        sharedNetwork().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    return std::none_of(replies.begin(), replies.end(),
                        [](const QNetworkReply* reply) { return reply->isRunning(); });
}

/// Runs the event loop until `networkIdle` holds, for at most `workCeilingMs`, then once more
/// for what the answers posted; whether it came true. For a test that moves a fake clock under
/// loops that call the service: each step's calls are answered before time moves on, so a
/// loop's next sleep starts when it would without the test's own pace in it. A call the
/// service holds on purpose never ends, so this is not for a test that holds one.
[[nodiscard]] inline bool waitForNetworkIdle() {
    const bool idle = waitFor(networkIdle);
    QCoreApplication::processEvents();
    return idle;
}

} // namespace parvane::support
