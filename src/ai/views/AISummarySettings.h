#pragma once

#include "ai/AISettingsModel.h"

#include <QWidget>

class QLabel;

namespace parvane {

/// The content of the settings pane "AI 摘要": the status row, the fixed text on how the AI
/// service is provided, and the note of why it is unavailable. Checks the service each time
/// it comes on screen and stops checking when it leaves. Main thread only.
class AISummarySettings : public QWidget {
    Q_OBJECT
public:
    explicit AISummarySettings(QWidget* parent = nullptr);

    AISettingsModel& model() const { return *model_; }
    QLabel* statusValue() const { return value_; }
    QLabel* noteLine() const { return note_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relabel();

    AISettingsModel* model_;
    QLabel* label_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* fixed_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace parvane
