#include "platform/HeapPolicy.h"

#include <QTimer>
#include <malloc.h>

namespace parvane {

void returnLargeBlocksToSystem() {
    // Setting the threshold also stops glibc from moving it (and the trim threshold) later.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void returnFreeMemoryToSystem() {
    malloc_trim(0);
}

void returnFreeMemoryToSystemSoon() {
    QTimer::singleShot(2000, [] { returnFreeMemoryToSystem(); });
}

} // namespace parvane
