#pragma once

#include "workspace/Preferences.h"
#include "workspace/SettingsRules.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;

namespace parvane {

class PreferenceSlider;
class SettingsModel;

/// A row of segments of which at most one is marked: the segmented pickers of the settings
/// panes. A value that no segment carries marks none. Choosing a segment emits `chosen`;
/// `setValue` marks silently. All segments are as wide as the widest label plus `padding` on
/// each side, so the row reads as one control whatever the lengths of its labels.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    /// The room on each side of the widest label, in points.
    static constexpr int padding = 14;

    explicit SegmentedControl(QWidget* parent = nullptr);

    /// Adds one segment with its label and the value it stands for.
    QAbstractButton* addSegment(const QString& label, const QVariant& value);
    void setLabel(int index, const QString& label);
    void setValue(const std::optional<QVariant>& value);
    /// The value of the marked segment; none when no segment is marked.
    std::optional<QVariant> value() const;
    QList<QAbstractButton*> segments() const;

signals:
    void chosen(const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    /// Gives every segment the width of the widest label plus the padding.
    void fitSegments();

    QButtonGroup* group_;
    bool marking_ = false; ///< setValue is marking a segment: no choice is reported
    QList<QVariant> values_;
};

namespace SettingsControls {

/// A titled row: the title, then `control` (the row takes it over). Returns the row.
QWidget* titled(const QString& title, QWidget* control, QWidget* parent = nullptr);
/// A pop-up picker with its title in front; the picker is named `key` for tests and
/// accessibility. Returns the row; `picker` receives the combo box.
QWidget* picker(const QString& title, const QString& key, QComboBox** picker,
                QWidget* parent = nullptr);
/// A check box bound to a boolean preference: it writes at once when clicked; the pane
/// marks it from the store (`SettingsModel::flag`). Named after the key.
QCheckBox* toggle(const QString& title, const Preference<bool>& preference, SettingsModel& settings,
                  QWidget* parent = nullptr);
/// A note in the secondary colour, wrapped, as plain text: callout size, or the smaller
/// caption size.
QLabel* note(const QString& text, bool caption, QWidget* parent = nullptr);
/// The red failure line of a pane; hidden while `text` is empty.
QLabel* failureLine(QWidget* parent = nullptr);
void showFailure(QLabel* line, const QString& text);
/// A titled settings slider over a real preference, read by the settings rules (a wrong type
/// shows the fallback, a value out of range sits at the nearer end without being rewritten)
/// and following the store's changes. The slider row is named after the key.
QWidget* slider(SettingsModel& settings, const Preference<double>& preference,
                const SliderRange& range, const QString& title, PreferenceSlider** row,
                QWidget* parent = nullptr);

} // namespace SettingsControls

} // namespace parvane
