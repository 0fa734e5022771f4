#pragma once

#include "platform/SynthesisReader.h"
#include "platform/SynthesisVoice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace parvane {

/// The read-aloud voice choice of the settings page: for British English, Mandarin and
/// Taiwanese Mandarin one picker of the installed voices (or "自动选用最高品质") and a sample
/// button, and a note on installing more voices. A choice is stored under "voice." and the
/// language code in the active account's store. The voice lists are read again when the view
/// is first shown, when the application becomes active and after every choice. Samples play on
/// the view's own synthesizer, made at the first sample and stopped when the view goes.
/// Main thread only.
class VoiceSettings : public QWidget {
    Q_OBJECT
public:
    /// `sample` replaces the view's own synthesizer (tests listen with a fake).
    explicit VoiceSettings(std::shared_ptr<SynthesisReader> sample = nullptr,
                           QWidget* parent = nullptr);
    ~VoiceSettings() override;

    /// Lists the installed voices again and redraws the pickers.
    void refresh();
    /// Plays the sample sentence of `language` with the voice chosen for it.
    void playSample(const QString& language);

    QComboBox* picker(const QString& language) const { return pickers_.value(language); }
    QPushButton* sampleButton(const QString& language) const { return samples_.value(language); }
    /// The sentence a sample of `language` speaks.
    static QString sampleSentence(const QString& language);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillPicker(const QString& language);
    void choose(const QString& language, int index);

    std::shared_ptr<SynthesisReader> sample_;
    QMap<QString, QList<SynthesisVoice>> voiceList_;
    QMap<QString, QComboBox*> pickers_;
    QMap<QString, QPushButton*> samples_;
    bool shown_ = false;
};

} // namespace parvane
