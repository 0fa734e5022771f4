/*
 * Fills two cards, one for captions in the main window and one for the desktop caption panel, and
 * routes each preference change one of two ways. A new panel width or height goes to
 * `resizePanel`, which passes the size on to the panel; any other key runs `refresh`, which
 * reloads the typeface, the two toggles and the caption count. The sliders are given the model and
 * their key when built, so `refresh` leaves them out.
 */
#include "pages/settings/CaptionsPane.h"

#include "display/views/DesktopCaptionPanel.h"
#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "workspace/SettingsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace parvane {

namespace {

/// A stored panel side as a whole number of points; none when it is not a number at all.
std::optional<int> side(double value) {
    // NaN and the infinities are turned away first: clamping does not catch NaN, and rounding it
    // to an integer has no defined result.
    if (!std::isfinite(value))
        return std::nullopt;
    // Clamping comes before the conversion, so a huge stored value cannot overflow the int: 249.5
    // gives 250, -20 gives 0 and 1000000 gives 100000.
    return int(std::lround(std::clamp(value, 0.0, 100000.0)));
}

} // namespace

CaptionsPane::CaptionsPane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsModel& settings = context_.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* window = new SettingsCard(L("主窗口字幕"), icon(PreferencePage::captions), this);
    stack->addWidget(window);
    window->add(
        SettingsControls::picker(L("字幕字体"), Preferences::captionTypeface.name(), &typeface_));
    // The raw value rides along as item data; the handler below parses it, and `refresh` searches
    // by it.
    for (CaptionTypeface face : allCaptionTypefaces)
        typeface_->addItem(label(face), rawValue(face));
    // Emitted for user picks only, so selecting an entry from code does not store it again. An
    // item whose data does not parse writes nothing.
    connect(typeface_, &QComboBox::activated, this, [this, &settings](int index) {
        if (const auto face = captionTypefaceFromRaw(typeface_->itemData(index).toString()))
            settings.setChoice(Preferences::captionTypeface, *face);
    });
    window->add(SettingsControls::slider(settings, Preferences::captionSize,
                                         SettingsRules::captionSize, L("主窗口字号"),
                                         &captionSize_));
    autoFollow_ =
        SettingsControls::toggle(L("自动跟随最新字幕"), Preferences::autoFollow, settings);
    window->add(autoFollow_);

    auto* desktop = new SettingsCard(L("桌面字幕"), QStringLiteral("macwindow"), this);
    stack->addWidget(desktop);
    desktop->add(SettingsControls::slider(settings, Preferences::desktopCompactWidth,
                                          SettingsRules::desktopWidth, L("小窗宽度"), &width_));
    desktop->add(SettingsControls::slider(settings, Preferences::desktopCompactHeight,
                                          SettingsRules::desktopHeight, L("小窗高度"), &height_));
    count_ = new SegmentedControl;
    count_->setObjectName(Preferences::desktopCaptionCount.name());
    // The counts are held as qint64, the type `refresh` wraps the stored count in and the handler
    // reads back.
    count_->addSegment(L("最近 2 条"), QVariant::fromValue<qint64>(2));
    count_->addSegment(L("最近 3 条"), QVariant::fromValue<qint64>(3));
    connect(count_, &SegmentedControl::chosen, this,
            [&settings](const QVariant& value) { settings.setCaptionCount(value.toLongLong()); });
    desktop->add(SettingsControls::titled(L("显示条数"), count_));
    desktop->add(SettingsControls::slider(settings, Preferences::desktopFontSize,
                                          SettingsRules::desktopFontSize, L("小窗字号"),
                                          &fontSize_));
    desktop->add(SettingsControls::slider(settings, Preferences::desktopBackgroundOpacity,
                                          SettingsRules::desktopOpacity, L("背景不透明度"),
                                          &opacity_));
    glass_ = SettingsControls::toggle(L("毛玻璃效果"), Preferences::desktopGlass, settings);
    desktop->add(glass_);
    desktop->add(SettingsControls::note(
        A(QStringLiteral(
              "字幕保持所选字号，优先显示最新内容。点时钟回看最近字幕，点字幕查看完整原文"
              "和译文。"),
          QStringLiteral("Captions keep your chosen size. Use the clock to revisit recent "
                         "captions, or click a caption to read both languages in full.")),
        true));

    // Here the size keys skip `refresh`, which updates nothing that depends on them.
    connect(&settings, &SettingsModel::preferenceChanged, this, [this](const QString& key) {
        if (Preferences::desktopCompactWidth.is(key) || Preferences::desktopCompactHeight.is(key))
            resizePanel();
        else
            refresh();
    });
    // Needs every control it touches to exist, hence the last step. `resizePanel` is not called
    // here, so building the pane leaves the panel's size alone.
    refresh();
}

void CaptionsPane::refresh() {
    const SettingsModel& settings = context_.settings;
    {
        // The inner block ends the blocker early: only the typeface box is silenced, and the
        // controls below still emit their signals.
        const QSignalBlocker quiet(typeface_);
        typeface_->setCurrentIndex(
            typeface_->findData(rawValue(settings.choice(Preferences::captionTypeface))));
    }
    // Setting a check box to the state it already has emits nothing, so a refresh that follows the
    // user's own click does not set off another change.
    autoFollow_->setChecked(settings.flag(Preferences::autoFollow));
    glass_->setChecked(settings.flag(Preferences::desktopGlass));
    const std::optional<qint64> count = settings.captionCount();
    // A missing count is handed on as no value rather than replaced by 2 or 3.
    count_->setValue(count ? std::optional<QVariant>(QVariant::fromValue(*count)) : std::nullopt);
}

void CaptionsPane::resizePanel() {
    // Only changes made while the pane is on screen reach the panel through it; the panel
    // itself ignores the call until its window exists.
    if (!isVisible())
        return;
    const SettingsModel& settings = context_.settings;
    // Both sides are read even though one key changed, since the panel takes a complete size.
    const std::optional<int> width = side(settings.number(Preferences::desktopCompactWidth));
    const std::optional<int> height = side(settings.number(Preferences::desktopCompactHeight));
    // One unusable side cancels the whole resize: a width of 400 with a NaN height leaves the
    // panel as it is.
    if (width && height)
        context_.desktopPanel.resize(QSize(*width, *height), false);
}

} // namespace parvane
