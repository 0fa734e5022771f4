#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace parvane {

class PreferenceSlider;
class SegmentedControl;

/// The captions pane: the card of the main window's captions (typeface, caption size,
/// following the newest caption) and the card of the desktop caption panel (width, height,
/// caption count, size, background opacity, frosted glass). While the pane is on screen a
/// change of the stored panel size, from its sliders or from the panel's own grip, resizes an
/// existing panel at once, keeping its bottom-left corner; nothing is resized when the pane
/// appears. No control is disabled.
class CaptionsPane : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsPane(SettingsContext& context, QWidget* parent = nullptr);

    QComboBox* typeface() const { return typeface_; }
    PreferenceSlider* captionSize() const { return captionSize_; }
    QCheckBox* autoFollow() const { return autoFollow_; }
    PreferenceSlider* width() const { return width_; }
    PreferenceSlider* height() const { return height_; }
    SegmentedControl* count() const { return count_; }
    PreferenceSlider* fontSize() const { return fontSize_; }
    PreferenceSlider* opacity() const { return opacity_; }
    QCheckBox* glass() const { return glass_; }

private:
    void refresh();
    void resizePanel();

    SettingsContext& context_;
    QComboBox* typeface_ = nullptr;
    PreferenceSlider* captionSize_ = nullptr;
    QCheckBox* autoFollow_ = nullptr;
    PreferenceSlider* width_ = nullptr;
    PreferenceSlider* height_ = nullptr;
    SegmentedControl* count_ = nullptr;
    PreferenceSlider* fontSize_ = nullptr;
    PreferenceSlider* opacity_ = nullptr;
    QCheckBox* glass_ = nullptr;
};

} // namespace parvane
