#pragma once

#include <memory>

namespace parvane {

/// Owns one echo canceller state of ParvaneEcho.h. The echo reducer passes `state` to
/// `parvane_echo_reset` and `parvane_echo_process` itself, on the echo path's worker thread.
class NativeEchoProcessor {
public:
    /// None when the canceller cannot be made.
    static std::unique_ptr<NativeEchoProcessor> make();
    ~NativeEchoProcessor();
    NativeEchoProcessor(const NativeEchoProcessor&) = delete;
    NativeEchoProcessor& operator=(const NativeEchoProcessor&) = delete;

    void* state() const { return state_; }

private:
    explicit NativeEchoProcessor(void* state) : state_(state) {}
    void* state_;
};

} // namespace parvane
