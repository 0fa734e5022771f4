#pragma once

#include "RelaySim.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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

/// One final sentence of segment 1 as the relay sends it: `original`, spoken from `startMs` to
/// `endMs`, then its `translation`, each `afterMs` after the step before.
inline QList<sim::RelaySim::Step> finalSentence(int afterMs, const QString& original,
                                                const QString& translation, int startMs,
                                                int endMs) {
    return {{afterMs, relayMessage({{"t", "src"},
                                    {"text", original},
                                    {"final", true},
                                    {"segment", 1},
                                    {"start", startMs},
                                    {"end", endMs}})},
            {afterMs, relayMessage({{"t", "dst"},
                                    {"text", translation},
                                    {"final", true},
                                    {"segment", 1},
                                    {"start", startMs}})}};
}

/// The relay's part in most professional sessions of the tests: ready for English to Chinese,
/// then the final sentence "Hello." and its translation "你好。", and "done" once the client
/// finishes.
inline void scriptHelloSession(sim::RelaySim& relay) {
    relay.setReadyMessage(relayMessage({{"t", "ready"}, {"source", "en"}, {"target", "zh"}}));
    relay.scriptAfterReady(
        finalSentence(10, QStringLiteral("Hello."), QString::fromUtf8("你好。"), 500, 1500));
    relay.scriptAfterFinish({{10, relayMessage({{"t", "done"}})}});
}

/// A session whose relay answers at once with one final sentence and its translation ("Plants
/// make food from light." / "植物利用光制造养分。") and says "done" soon after the finish.
inline void scriptPlantsSession(sim::RelaySim& relay) {
    relay.setReadyMessage(relayMessage({{"t", "ready"}}));
    relay.scriptAfterReady(finalSentence(10, QStringLiteral("Plants make food from light."),
                                         QString::fromUtf8("植物利用光制造养分。"), 0, 900));
    relay.scriptAfterFinish({{5, relayMessage({{"t", "done"}})}});
}

} // namespace parvane::support
