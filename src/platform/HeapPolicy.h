#pragma once

namespace parvane {

/// Has the C library hand every allocation of 128 KiB or more straight back to the system when
/// it is freed. Called once at the start of the program, before any other thread runs.
///
/// A live session rewrites its lesson file for every caption, and the encoded text and the
/// caption lists behind it grow a little each time: megabytes by the end of an hour, made anew
/// and freed again every second or so. By default glibc raises its threshold for mapping blocks
/// of their own after the first such block is freed, so these buffers then come from the heap,
/// each a little larger than the hole the previous one left; the heap keeps the holes and the
/// resident size creeps up through the whole session. A fixed threshold keeps them mapped.
void returnLargeBlocksToSystem();

/// Hands the free memory of every malloc arena back to the system, a moment from now (on the
/// calling thread's event loop). Called when a live session has ended.
///
/// A session's recognizer loads its model in many small blocks on its own worker thread, so
/// they come from that thread's arena; freed at the session's end, they stay with the arena, and
/// every session left the program tens of megabytes larger. The moment's delay lets the
/// session's last holders (finishing tasks, the worker) let go first.
void returnFreeMemoryToSystemSoon();

/// `returnFreeMemoryToSystemSoon` at once.
void returnFreeMemoryToSystem();

} // namespace parvane
