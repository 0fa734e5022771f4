#pragma once

#include "platform/CancellationToken.h"

#include <QObject>
#include <QString>
#include <optional>

namespace parvane {

/// The state of the AI settings card: whether the service's AI can be used now (absent while
/// the check runs) and a note explaining why not. `check` asks the service once; the card
/// calls it each time it comes on screen and `cancel` when it leaves, after which a late
/// answer changes nothing. Stores nothing. Main thread only.
class AISettingsModel : public QObject {
    Q_OBJECT
public:
    explicit AISettingsModel(QObject* parent = nullptr) : QObject(parent) {}
    ~AISettingsModel() override;

    const std::optional<bool>& available() const { return available_; }
    const QString& note() const { return note_; }
    /// The status row's value: "检查中…", "可用" or "暂不可用" in the interface language.
    QString statusText() const;

    /// Starts afresh (checking, no note), reads the stored session token and, with one, asks
    /// "ai/status". Without a token the AI is unavailable at once and nothing is sent.
    void check();
    void cancel();

signals:
    void changed();

private:
    std::optional<bool> available_;
    QString note_;
    std::optional<CancellationSource> work_;
};

} // namespace parvane
