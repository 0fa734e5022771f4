#pragma once

class QNetworkAccessManager;

namespace parvane {

/// The network manager of the calling thread, shared by the service calls made on it so that
/// their connections are reused. The main thread's lives as long as the application object, up
/// to the start of its destruction: the manager runs its HTTP work on a thread of its own, whose
/// last events must reach an application that still exists, so it goes first. A worker thread's
/// manager lives as long as its thread.
QNetworkAccessManager& sharedNetwork();

} // namespace parvane
