/*
 * Couples an integer slider to a bound floating-point number through draft_, the value the label
 * shows. A user's movement runs through setDraft to draftChanged, which commits at once or, during
 * a drag, leaves a single delayed commit to a coroutine. The opposite direction,
 * boundValueChanged, moves draft and slider without writing anything back. Ending a drag, hiding
 * the row and destroying it all cancel the delayed commit, so the last draft is written directly
 * instead.
 */
#include "widgets/PreferenceSlider.h"

#include "platform/Clock.h"
#include "platform/DetachedTask.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QCoroTask>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSlider>
#include <cmath>

namespace parvane {

// draft_ is initialised through clamped, which reads lower_ and upper_, so both must stay declared
// before it in the class.
PreferenceSlider::PreferenceSlider(Binding value, double lower, double upper, double step,
                                   const QString& title, bool percent, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(std::max(lower, upper)),
      step_(step > 0 ? step : (upper - lower) / 100), percent_(percent),
      draft_(clamped(value_.get())) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(title);
    slider_->setToolTip(title);
    // Positions count steps from lower_: a range of 0 to 1 with step 0.25 gives positions 0 to 4.
    slider_->setRange(0, std::max(1, int(std::lround((upper_ - lower_) / step_))));
    valueLabel_ = new QLabel(this);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    valueLabel_->setFont(digits);
    valueLabel_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(slider_, 1);
    row->addWidget(valueLabel_);
    showDraft();

    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (updatingSlider_)
            return;
        // The position count is rounded, so the last one can overshoot: 0 to 1 with step 0.35 has
        // positions 0 to 3, and 3 * 0.35 = 1.05 is cut to 1.
        setDraft(std::min(upper_, lower_ + position * step_));
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] { setEditing(true); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { setEditing(false); });
}

PreferenceSlider* PreferenceSlider::forPreference(Defaults store,
                                                  const Preference<double>& preference,
                                                  double lower, double upper, double step,
                                                  const QString& title, bool percent,
                                                  QWidget* parent) {
    Binding binding{
        [store, preference] { return Preferences::read(store, preference); },
        [store, preference](double value) { Preferences::write(store, preference, value); }};
    const QString key = preference.name();
    auto* row =
        new PreferenceSlider(std::move(binding), lower, upper, step, title, percent, parent);
    row->storeConnection_ = connect(store.notifier(), &DefaultsNotifier::changed, row,
                                    [row, key](const QString& changed) {
                                        if (changed == key)
                                            row->boundValueChanged();
                                    });
    return row;
}

PreferenceSlider::~PreferenceSlider() {
    // Cut before the flush, so that the final write cannot call back into a row being destroyed.
    disconnect(storeConnection_);
    flushPending();
}

QString PreferenceSlider::valueText() const {
    if (percent_) {
        const QLocale locale = parvane::locale(currentInterfaceLanguage());
        return locale.toString(draft_ * 100, 'f', 0) + locale.percent();
    }
    // Drops the fraction instead of rounding: 12.9 reads "12".
    return QString::number(qint64(std::trunc(draft_)));
}

double PreferenceSlider::clamped(double value) const {
    // NaN would pass through std::clamp unchanged and has no slider position; infinities also land
    // on lower_.
    if (!std::isfinite(value))
        return lower_;
    return std::clamp(value, lower_, upper_);
}

int PreferenceSlider::position(double value) const {
    return int(std::lround((value - lower_) / step_));
}

void PreferenceSlider::showDraft() {
    // Without this flag setValue would come back through valueChanged and replace the draft with
    // its rounded position: with lower 0 and step 0.25, a draft of 0.3 would turn into 0.25.
    updatingSlider_ = true;
    slider_->setValue(position(draft_));
    updatingSlider_ = false;
    valueLabel_->setText(valueText());
}

void PreferenceSlider::setDraft(double value) {
    if (value == draft_)
        return;
    draft_ = value;
    showDraft();
    draftChanged();
}

void PreferenceSlider::draftChanged() {
    // Keyboard and wheel steps arrive without sliderPressed, so they are written immediately.
    if (!editing_) {
        commit();
        return;
    }
    if (commitPending_)
        return; // the pending write takes whatever the draft holds when it runs
    commitPending_ = true;
    // A fresh source for each delayed write: a coroutine cancelled earlier but still asleep keeps
    // its own cancelled token and cannot commit for a later drag.
    commitTask_ = CancellationSource();
    // The lambda captures nothing because it is gone before the coroutine resumes; parameters live
    // on in the coroutine's frame, and the QPointer reads null once the row is destroyed.
    [](QPointer<PreferenceSlider> self, CancellationToken cancelled) -> DetachedTask {
        co_await sleepSeconds(0.08);
        if (!self || cancelled.isCancelled())
            co_return;
        self->commitPending_ = false;
        self->commit();
    }(QPointer<PreferenceSlider>(this), commitTask_.token());
}

void PreferenceSlider::setEditing(bool editing) {
    editing_ = editing;
    if (!editing) {
        commitTask_.cancel();
        commitPending_ = false;
        commit();
    }
}

void PreferenceSlider::commit() {
    if (value_.get() != draft_)
        value_.set(draft_);
}

void PreferenceSlider::boundValueChanged() {
    if (editing_)
        return;
    const double next = clamped(value_.get());
    if (next == draft_)
        return;
    // Only the slider follows: a stored value outside the range stays stored as it is until
    // the user moves the slider.
    draft_ = next;
    showDraft();
}

void PreferenceSlider::flushPending() {
    // Read before the flags are cleared. An idle row must not commit here: its draft may be the
    // clamped form of an out-of-range stored value, which hiding would then overwrite.
    const bool inProgress = editing_ || commitPending_;
    commitTask_.cancel();
    commitPending_ = false;
    editing_ = false;
    if (inProgress)
        commit();
}

void PreferenceSlider::hideEvent(QHideEvent* event) {
    flushPending();
    QWidget::hideEvent(event);
}

} // namespace parvane
