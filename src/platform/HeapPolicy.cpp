#include "platform/HeapPolicy.h"

#include <malloc.h>

namespace parvane {

void returnLargeBlocksToSystem() {
    // Setting the threshold also stops glibc from moving it (and the trim threshold) later.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace parvane
