/*
 * Ties a C echo canceller state to one C++ owner: null from creation yields no object, destruction
 * frees the state.
 */
#include "audio/NativeEchoProcessor.h"

#include "audio/ParvaneEcho.h"

namespace parvane {

std::unique_ptr<NativeEchoProcessor> NativeEchoProcessor::make() {
    void* state = parvane_echo_create();
    if (!state)
        return nullptr;
    return std::unique_ptr<NativeEchoProcessor>(new NativeEchoProcessor(state));
}

NativeEchoProcessor::~NativeEchoProcessor() {
    parvane_echo_destroy(state_);
}

} // namespace parvane
