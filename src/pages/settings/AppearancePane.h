#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QComboBox;

namespace parvane {

class PreferenceSlider;
class SegmentedControl;

/// The appearance pane: one card with the theme ("captionTheme", segmented), the accent
/// colour ("parvaneAccentChoice", a pop-up) and the sidebar's background opacity
/// ("sidebarOpacity", 0 … 100 %). Every choice is written at once; no control is disabled.
class AppearancePane : public QWidget {
    Q_OBJECT
public:
    explicit AppearancePane(SettingsContext& context, QWidget* parent = nullptr);

    SegmentedControl* theme() const { return theme_; }
    QComboBox* accent() const { return accent_; }
    PreferenceSlider* opacity() const { return opacity_; }

private:
    void refresh();

    SettingsContext& context_;
    SegmentedControl* theme_ = nullptr;
    QComboBox* accent_ = nullptr;
    PreferenceSlider* opacity_ = nullptr;
};

} // namespace parvane
