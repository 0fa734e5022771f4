#pragma once

#include "RelaySim.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <initializer_list>
#include <utility>

namespace parvane::support {

/// A relay message of the given members.
inline QJsonObject relayMessage(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    QJsonObject object;
    for (const auto& [key, value] : members)
        object.insert(key, value);
    return object;
}

/// The relay's part in most professional sessions of the tests: ready for English to Chinese,
/// then the final sentence "Hello." and its translation "你好。", and "done" once the client
/// finishes.
inline void scriptHelloSession(sim::RelaySim& relay) {
    relay.setReadyMessage(relayMessage({{"t", "ready"}, {"source", "en"}, {"target", "zh"}}));
    relay.scriptAfterReady({{10, relayMessage({{"t", "src"},
                                               {"text", "Hello."},
                                               {"final", true},
                                               {"segment", 1},
                                               {"start", 500},
                                               {"end", 1500}})},
                            {10, relayMessage({{"t", "dst"},
                                               {"text", "你好。"},
                                               {"final", true},
                                               {"segment", 1},
                                               {"start", 500}})}});
    relay.scriptAfterFinish({{10, relayMessage({{"t", "done"}})}});
}

} // namespace parvane::support
