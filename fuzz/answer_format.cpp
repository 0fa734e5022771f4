// AI answer formatting, as the conversation view does it for a stored answer and for one that
// streams in. The first byte chooses how the rest becomes text: odd, as UTF-16 code units (so
// lone surrogates and NUL reach the parser), even, as UTF-8. The streamed formatting of growing
// prefixes must give what formatting each prefix whole gives, and formatting must stay linear:
// an input that takes far longer than its length allows is a finding.
#include "ai/FollowUpFormatting.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    if (size == 0)
        return 0;
    const QString text =
        data[0] & 1
            ? QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2))
            : QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // This thread's processor time, so other programs busy on the machine do not count.
    const auto threadMilliseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    const double start = threadMilliseconds();
    const StyledText whole = FollowUpFormatting::answer(text);
    const double milliseconds = threadMilliseconds() - start;
    // An optimised build formats 80,000 characters of the hostile shapes in under 5 ms
    // (AIBench's FormatHostileAnswer); with the sanitizers and the fuzzer's coverage it takes
    // about a microsecond a character (75 ms for 65,000). A quadratic formatter takes seconds
    // on the longest inputs; the bound lies far between.
    if (milliseconds > 50 + double(text.size()) * 0.02) {
        std::fprintf(stderr, "formatting %lld characters took %.1f ms\n",
                     static_cast<long long>(text.size()), milliseconds);
        std::abort();
    }
    StreamedAnswer streamed;
    const qsizetype step = std::max<qsizetype>(1, text.size() / 4);
    for (qsizetype shown = step; shown < text.size(); shown += step)
        if (streamed.update(text.left(shown)) != FollowUpFormatting::answer(text.left(shown)))
            std::abort();
    if (streamed.update(text) != whole)
        std::abort();
    return 0;
}
