#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QCheckBox;

namespace parvane {

class VoiceSettings;

/// The speech pane: reading confirmed captions aloud in English and in Chinese (the caption
/// model's own switches, never stored: both are off in every new window), the voice choice,
/// and the note about headphones. Switching one off stops the voice at once. No control is
/// disabled.
class SpeechPane : public QWidget {
    Q_OBJECT
public:
    explicit SpeechPane(SettingsContext& context, QWidget* parent = nullptr);

    QCheckBox* english() const { return english_; }
    QCheckBox* chinese() const { return chinese_; }
    VoiceSettings* voices() const { return voices_; }

private:
    void refresh();

    SettingsContext& context_;
    QCheckBox* english_ = nullptr;
    QCheckBox* chinese_ = nullptr;
    VoiceSettings* voices_ = nullptr;
};

} // namespace parvane
