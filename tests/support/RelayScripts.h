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

/// A session whose relay answers at once with one final sentence and its translation ("Plants
/// make food from light." / "植物利用光制造养分。") and says "done" soon after the finish.
inline void scriptPlantsSession(sim::RelaySim& relay) {
    relay.setReadyMessage(relayMessage({{"t", "ready"}}));
    relay.scriptAfterReady({{10, relayMessage({{"t", "src"},
                                               {"text", "Plants make food from light."},
                                               {"final", true},
                                               {"segment", 1},
                                               {"start", 0},
                                               {"end", 900}})},
                            {10, relayMessage({{"t", "dst"},
                                               {"text", "植物利用光制造养分。"},
                                               {"final", true},
                                               {"segment", 1},
                                               {"start", 0}})}});
    relay.scriptAfterFinish({{5, relayMessage({{"t", "done"}})}});
}

} // namespace parvane::support
