#pragma once

// Heap accounting for a benchmark executable: include it in exactly one file of the program.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

// Heap accounting: every allocation of the process passes through these, so the peak of bytes
// in use during one load can be read afterwards. Counting is switched on only for the one load
// that measures memory, so that it does not slow the timed loads.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> accounting{false};
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void counted(void* block) {
    if (!block || !accounting.load(std::memory_order_relaxed))
        return;
    const long long now = heapInUse += (long long)malloc_usable_size(block);
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void released(void* block) {
    if (block && accounting.load(std::memory_order_relaxed))
        heapInUse -= (long long)malloc_usable_size(block);
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    counted(block);
    return block;
}
void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    counted(block);
    return block;
}
void* realloc(void* old, size_t size) {
    released(old);
    void* block = __libc_realloc(old, size);
    counted(block ? block : (size ? old : nullptr));
    return block;
}
void free(void* block) {
    released(block);
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    counted(block);
    return block;
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    counted(block);
    *out = block;
    return 0;
}
void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}
}
