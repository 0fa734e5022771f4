// The program's heap policy: a large block freed during a session leaves the blocks after it
// mapped of their own, so they go back to the system when they are freed in turn.
#include "platform/HeapPolicy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PARVANE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARVANE_OWN_ALLOCATOR 1
#endif
#endif

namespace parvane {
namespace {

void* volatile kept; // keeps the compiler from leaving out the blocks

void* filled(size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    kept = block;
    return block;
}

// Exits with 0 when the policy holds: a block freed earlier raises no threshold, so the next
// large block is mapped of its own and unmapped when freed.
[[noreturn]] void checkMappedAndExit() {
    returnLargeBlocksToSystem();
    // Left to itself glibc would now serve blocks up to this size from the heap.
    std::free(filled(4 << 20));
    const size_t mapped = mallinfo2().hblkhd;
    void* next = filled(2 << 20);
    const bool wasMapped = mallinfo2().hblkhd - mapped >= size_t(2 << 20);
    std::free(next);
    const bool wasUnmapped = mallinfo2().hblkhd == mapped;
    std::fprintf(stderr, "mapped %d, unmapped %d\n", int(wasMapped), int(wasUnmapped));
    std::_Exit(wasMapped && wasUnmapped ? 0 : 1);
}

TEST(HeapPolicy, ABlockSmallerThanOneFreedBeforeIsStillMapped) {
#ifdef PARVANE_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#else
    // A free chunk that earlier tests left in the heap would serve the block whatever the
    // threshold; a freshly started process has none (the threadsafe style runs it anew).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkMappedAndExit(), ::testing::ExitedWithCode(0), "mapped 1, unmapped 1");
#endif
}

// The process's resident size in MiB, from the kernel.
double residentMiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (!statm)
        return -1;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : -1;
}

// Exits with 0 when the free memory of a worker thread's arena goes back to the system: what
// a session's recognizer loads in small blocks on its worker and frees at the session's end.
[[noreturn]] void checkTrimmedAndExit() {
    returnLargeBlocksToSystem();
    const double start = residentMiB();
    std::vector<void*> blocks;
    std::thread worker([&blocks] {
        for (int i = 0; i < 40000; ++i)
            blocks.push_back(filled(1000)); // 40 MB in blocks the heap serves
        // All but the last, which keeps the arena's top in use, as a live decoder's would.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
            std::free(blocks[i]);
    });
    worker.join();
    const double freed = residentMiB();
    returnFreeMemoryToSystem();
    const double trimmed = residentMiB();
    std::fprintf(stderr, "kept after freeing %.0f MiB, after trimming %.0f MiB\n", freed - start,
                 trimmed - start);
    std::_Exit(freed - start >= 30 && trimmed - start < 8 ? 0 : 1);
}

TEST(HeapPolicy, AWorkerThreadsFreedBlocksGoBackToTheSystem) {
#ifdef PARVANE_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkTrimmedAndExit(), ::testing::ExitedWithCode(0), "after trimming");
#endif
}

} // namespace
} // namespace parvane
