#pragma once

#include "platform/CancellationToken.h"
#include "platform/Defaults.h"
#include "workspace/Preferences.h"

#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QSlider;

namespace parvane {

/// The slider row of the settings panes: a slider over `range` with `step`, and the value
/// beside it (a whole number, or a percentage in the interface locale). It edits a bound
/// number through its own draft: while the user drags, the bound value is written at most
/// once every 0.08 s (a throttle: each write carries the draft of that moment) and once more
/// when the drag ends, so a dragged preference is not rewritten on every movement. Outside a
/// drag, a change of the bound value from elsewhere moves the slider; a value out of range
/// puts the thumb at the nearer end and stays stored unchanged until the user moves the slider.
/// Hiding or destroying the row mid-drag writes the last draft.
/// Main thread only; the throttle sleeps on the current Clock.
class PreferenceSlider : public QWidget {
    Q_OBJECT
public:
    /// How the row reads and writes the number it edits.
    struct Binding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    PreferenceSlider(Binding value, double lower, double upper, double step, const QString& title,
                     bool percent, QWidget* parent = nullptr);
    /// Bound to a real preference of `store`, following its changes; an absent value reads as
    /// the preference's fallback.
    static PreferenceSlider* forPreference(Defaults store, const Preference<double>& preference,
                                           double lower, double upper, double step,
                                           const QString& title, bool percent,
                                           QWidget* parent = nullptr);
    ~PreferenceSlider() override;

    double draft() const { return draft_; }
    bool editing() const { return editing_; }
    bool commitPending() const { return commitPending_; }
    QSlider* slider() const { return slider_; }
    /// The value text shown beside the slider.
    QString valueText() const;

    /// The bound value changed outside the row: outside a drag the slider follows it.
    void boundValueChanged();
    /// Writes the draft into the bound value when they differ.
    void commit();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void setDraft(double value);
    void draftChanged();
    void setEditing(bool editing);
    void flushPending();
    double clamped(double value) const;
    int position(double value) const;
    void showDraft();

    Binding value_;
    double lower_;
    double upper_;
    double step_;
    bool percent_;
    double draft_;
    bool editing_ = false;
    bool commitPending_ = false;
    CancellationSource commitTask_;
    bool updatingSlider_ = false;
    QSlider* slider_;
    QLabel* valueLabel_;
    QMetaObject::Connection storeConnection_;
};

} // namespace parvane
