// The signals that ask the program to end reach it as a Qt signal on its own thread, for as
// long as the object lives; then the handling they had before comes back.
#include "platform/TerminationSignals.h"

#include "support/Wait.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

namespace parvane {
namespace {

volatile sig_atomic_t earlierHandled = 0;
void earlierHandler(int signal) {
    earlierHandled = signal;
}

TEST(TerminationSignals, EachSignalAsksAndTheEarlierHandlingComesBack) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        struct sigaction earlier {};
        earlier.sa_handler = earlierHandler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction before {};
        ASSERT_EQ(::sigaction(signal, &earlier, &before), 0);
        earlierHandled = 0;
        {
            TerminationSignals listener;
            ASSERT_TRUE(listener.active());
            QSignalSpy requested(&listener, &TerminationSignals::requested);
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_TRUE(support::waitForSignals(requested));
            // Two that come before the first is read are told once or twice, never lost.
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_TRUE(support::waitForSignals(requested, 2));
            EXPECT_EQ(earlierHandled, 0) << "the earlier handler heard none of them";
        }
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_EQ(earlierHandled, signal) << "the earlier handler is back";
        ::sigaction(signal, &before, nullptr);
    }
}

} // namespace
} // namespace parvane
