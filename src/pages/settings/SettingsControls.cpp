/*
 * Supplies the segmented control and the small builders from which the settings panes assemble
 * their rows. In the segmented control a button's id in the group is also its index in the value
 * list, and a flag separates marking by code from a choice by the user. The builders connect
 * controls to preferences in two ways: a check box writes through the settings model and is marked
 * by its pane, while a slider reads and writes the store through its binding and listens for
 * changes itself.
 */
#include "pages/settings/SettingsControls.h"

#include "widgets/AccessibleRoles.h"
#include "widgets/PreferenceSlider.h"
#include "widgets/SecondaryText.h"
#include "widgets/SegmentButton.h"
#include "widgets/TextStyle.h"
#include "workspace/SettingsModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace parvane {

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    // One choice of several: a group of radio buttons, named by its row's title.
    readWithRole(this, QAccessible::Grouping);
    // Followed on the check, not the click: an assistive tool's toggle action checks a segment
    // without clicking it. Marking a value from outside chooses nothing.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Unchecking the old segment also fires this signal, so only the checked one counts and a
        // switch reports a single choice.
        if (checked && !marking_ && id >= 0 && id < values_.size())
            emit chosen(values_.at(id));
    });
}

QAbstractButton* SegmentedControl::addSegment(const QString& label, const QVariant& value) {
    auto* button = new SegmentButton(label, this);
    readAs(button, ButtonRole::choice);
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The last layout item is the stretch added by the constructor, and new segments go in front
    // of it to stay packed at the leading side. With two segments and the stretch the count is 3,
    // so the third button is inserted at 2.
    row->insertWidget(row->count() - 1, button);
    // The id is the list's length before the append, so the first segment gets 0 and the second 1.
    // setLabel(), setValue(), value() and the toggle handler rely on this match, so the two steps
    // must keep their order.
    group_->addButton(button, int(values_.size()));
    values_.append(value);
    fitSegments();
    return button;
}

void SegmentedControl::setLabel(int index, const QString& label) {
    // An index without a segment yields a null button and is ignored. A new text can change which
    // label is widest, hence the new fit of all segments.
    if (QAbstractButton* button = group_->button(index)) {
        button->setText(label);
        fitSegments();
    }
}

void SegmentedControl::fitSegments() {
    const QList<QAbstractButton*> buttons = group_->buttons();
    int widest = 0;
    for (const QAbstractButton* button : buttons)
        widest = std::max(widest, button->fontMetrics().horizontalAdvance(button->text()));
    // With labels 40 and 62 wide and a padding of 14, both buttons become 62 + 28 = 90 wide.
    for (QAbstractButton* button : buttons)
        button->setFixedWidth(widest + 2 * padding);
}

void SegmentedControl::changeEvent(QEvent* event) {
    // The labels' widths follow the font and the style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitSegments();
    QWidget::changeEvent(event);
}

void SegmentedControl::setValue(const std::optional<QVariant>& value) {
    // No value, or one that no segment carries, gives -1, which equals no index in the loop below
    // and so unmarks every button. If two segments carried the same value, the first would be
    // marked.
    const int index = value ? int(values_.indexOf(*value)) : -1;
    // An exclusive group cannot unmark its last marked button; open it while marking.
    marking_ = true;
    group_->setExclusive(false);
    for (int i = 0; i < values_.size(); ++i)
        group_->button(i)->setChecked(i == index);
    group_->setExclusive(true);
    marking_ = false;
}

std::optional<QVariant> SegmentedControl::value() const {
    const int id = group_->checkedId();
    // The group reports -1 while nothing is checked, which is returned as no value.
    if (id < 0 || id >= values_.size())
        return std::nullopt;
    return values_.at(id);
}

QList<QAbstractButton*> SegmentedControl::segments() const {
    return group_->buttons();
}

namespace SettingsControls {

QWidget* titled(const QString& title, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("settingsRowTitle"));
    // The buddy link lets a mnemonic in the title move the focus to the control.
    label->setBuddy(control);
    control->setParent(row);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(control, 1, Qt::AlignVCenter);
    control->setAccessibleName(title);
    return row;
}

QWidget* picker(const QString& title, const QString& key, QComboBox** picker, QWidget* parent) {
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    *picker = combo;
    QWidget* row = titled(title, combo, parent);
    // titled() gives the control, item 1, all the spare width. Here a stretch is added behind it
    // and the control's own factor drops to 0, so the combo box keeps its natural width and the
    // empty room follows it.
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    static_cast<QHBoxLayout*>(row->layout())->setStretch(1, 0);
    return row;
}

QCheckBox* toggle(const QString& title, const Preference<bool>& preference, SettingsModel& settings,
                  QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(preference.name());
    // Toggled, not clicked: an assistive tool's toggle action checks the box without a click.
    QObject::connect(box, &QCheckBox::toggled, &settings, [&settings, preference](bool on) {
        // Marking the box from the store also fires toggled; the values are then equal and nothing
        // is written back.
        if (on != settings.flag(preference))
            settings.setFlag(preference, on);
    });
    return box;
}

QLabel* note(const QString& text, bool caption, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (caption)
        TextStyle::caption(label, false);
    else
        TextStyle::callout(label);
    useSecondaryText(label);
    return label;
}

QLabel* failureLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("settingsFailure"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TextStyle::callout(label);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    label->setPalette(red);
    label->hide();
    return label;
}

void showFailure(QLabel* line, const QString& text) {
    line->setText(text);
    // An empty text hides the line again, and a hidden widget takes no room in its layout.
    line->setVisible(!text.isEmpty());
}

QWidget* slider(SettingsModel& settings, const Preference<double>& preference,
                const SliderRange& range, const QString& title, PreferenceSlider** row,
                QWidget* parent) {
    // The binding's two functions hold their own copies of the store object and the preference, so
    // they stay usable after this function returns.
    Defaults store = settings.store();
    PreferenceSlider::Binding binding{
        [store, preference] { return SettingsRules::number(store, preference); },
        [store, preference](double value) { Preferences::write(store, preference, value); }};
    auto* control = new PreferenceSlider(std::move(binding), range.lower, range.upper, range.step,
                                         title, range.percent);
    control->setObjectName(preference.name());
    const QString key = preference.name();
    // The slider is the connection's context, so the connection ends with it. The key is compared
    // first, so a change of another preference does not make this slider read its value again.
    QObject::connect(&settings, &SettingsModel::preferenceChanged, control,
                     [control, key](const QString& changed) {
                         if (changed == key)
                             control->boundValueChanged();
                     });
    // A caller that does not need the slider itself may pass null for `row`; the titled row is
    // returned either way.
    if (row)
        *row = control;
    return titled(title, control, parent);
}

} // namespace SettingsControls

} // namespace parvane
