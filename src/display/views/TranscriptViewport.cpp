#include "display/views/TranscriptViewport.h"

#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace parvane {
namespace {

constexpr int padding = 10;
constexpr int markerHeight = 1;
constexpr int nearEndDistance = 42;
constexpr int buttonMargin = 12;
// How long after the last wheel step or key scroll the user still counts as scrolling.
constexpr int manualScrollSettleMs = 150;
// The rows measured to start the mean height from, while estimating.
constexpr int sampleRows = 16;

} // namespace

TranscriptViewport::TranscriptViewport(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // An opaque viewport (the window's background) lets scrolling move what is already drawn.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    manualEnd_.setSingleShot(true);
    manualEnd_.setInterval(manualScrollSettleMs);
    connect(&manualEnd_, &QTimer::timeout, this, [this] {
        if (!verticalScrollBar()->isSliderDown())
            scrollingManually_ = false;
    });
    // Every scroll the user makes (wheel, keys, the scroll bar) arrives as a slider action;
    // scrolls made by the program do not.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { userScrolled(); });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { userScrolled(); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { manualEnd_.start(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollValueChanged(); });

    returnButton_ = new QPushButton(this);
    relabel();
    returnButton_->setDefault(true);
    returnButton_->setCursor(Qt::PointingHandCursor);
    returnButton_->setFocusPolicy(Qt::NoFocus);
    connect(returnButton_, &QPushButton::clicked, this, [this] {
        setFollowing(true);
        scrollToLatest();
    });
    updateButton();
}

TranscriptViewport::~TranscriptViewport() = default;

void TranscriptViewport::relabel() {
    returnButton_->setText(L("回到最新"));
    returnButton_->setIcon(
        symbolIcon(QStringLiteral("arrow.down"), palette().color(QPalette::ButtonText), 14));
    placeButton();
}

void TranscriptViewport::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        relabel(); // the arrow takes the new text colour
}

void TranscriptViewport::setRows(const TranscriptRows* rows) {
    for (const Built& built : std::as_const(built_))
        delete built.widget;
    built_.clear();
    rows_ = rows;
    heights_.clear();
    revisions_.clear();
    remeasure(true);
    layoutRows();
}

void TranscriptViewport::rowsChanged() {
    rowsChanged(0);
}

void TranscriptViewport::rowsChanged(int firstChanged) {
    firstChanged = std::max(firstChanged, 0);
    // A hidden view (its page is not on screen) measures nothing: it takes the changes when it
    // is shown again, at the width it then has.
    if (!isVisible()) {
        pendingFrom_ = std::min(pendingFrom_.value_or(firstChanged), firstChanged);
        return;
    }
    applyChanges(firstChanged);
}

void TranscriptViewport::rowsRestyled() {
    // Only how the rows look changed, not what they hold or how tall they are: the built rows
    // show it in place and nothing is measured.
    for (auto it = built_.begin(); it != built_.end(); ++it) {
        if (!rows_ || it.key() >= rows_->count() || rows_->refresh(it->widget, it.key()))
            continue;
        const QRect geometry = it->widget->geometry();
        delete it->widget;
        it->widget = rows_->create(it.key(), viewport());
        it->widget->setGeometry(geometry);
        it->widget->show();
    }
}

void TranscriptViewport::applyChanges(int firstChanged) {
    // A view that follows the newest caption and shows it stays at the end when the rows
    // change their heights (another caption size).
    const bool atEnd = appeared_ && autoFollow_ && followingLatest_ &&
                       verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    remeasure(false, firstChanged);
    refreshBuilt(firstChanged);
    // Placed at the end at once, so the rows of where the old scroll position now points are
    // never built.
    layoutRows(atEnd);
    if (atEnd && verticalScrollBar()->value() < verticalScrollBar()->maximum())
        scrollToLatest();
}

void TranscriptViewport::refreshBuilt(int first) {
    // Rebuild or refresh the shown rows whose content changed; drop those that are gone.
    for (auto it = built_.lowerBound(first); it != built_.end();) {
        const int row = it.key();
        if (!rows_ || row >= rows_->count()) {
            delete it->widget;
            it = built_.erase(it);
            continue;
        }
        const quint64 revision = rows_->revision(row);
        if (revision != it->revision) {
            if (!rows_->refresh(it->widget, row)) {
                const QRect geometry = it->widget->geometry();
                delete it->widget;
                it->widget = rows_->create(row, viewport());
                // Placed before it is shown, so showing it does not size it to its hint.
                it->widget->setGeometry(geometry);
                it->widget->show();
            }
            it->revision = revision;
        }
        ++it;
    }
}

void TranscriptViewport::remeasure(bool all, int from) {
    const int width = std::max(1, viewport()->width() - 2 * padding);
    if (width != measuredWidth_) {
        all = true;
        if (rows_)
            rows_->prepareWidth(width);
    }
    measuredWidth_ = width;
    const int count = rows_ ? rows_->count() : 0;
    const qsizetype known = all ? 0 : std::min<qsizetype>(revisions_.size(), count);
    // Rows before `start` are known and unchanged; their heights and offsets stand.
    const int start = int(std::min<qsizetype>(known, from));
    heights_.resize(count);
    revisions_.resize(count);
    exact_.resize(count);
    // From the first row on, every row may hold something new (another caption size, a new
    // session): the mean height starts again from rows measured now.
    if (all || start == 0) {
        measuredSum_ = 0;
        measuredCount_ = 0;
    }
    // While estimating, a few rows spread over the changed part are measured first, so the
    // estimate of the others is their mean rather than the height of the first row alone.
    QList<int> samples;
    if (estimates_ && measuredCount_ == 0 && count - start > sampleRows) {
        for (int i = 0; i < sampleRows; ++i) {
            const int row = start + int(qint64(count - start) * i / sampleRows);
            bool exact = true;
            heights_[row] = rows_->estimate(row, width, &exact);
            exact_[row] = exact;
            measuredSum_ += heights_[row];
            ++measuredCount_;
            samples.append(row);
        }
    }
    auto sample = samples.cbegin();
    for (int row = start; row < count; ++row) {
        const quint64 revision = rows_->revision(row);
        const bool sampled = sample != samples.cend() && *sample == row;
        if (sampled) {
            ++sample;
            revisions_[row] = revision;
            continue;
        }
        if (row < known && revisions_[row] == revision)
            continue;
        revisions_[row] = revision;
        if (estimates_ && measuredCount_ > 0) {
            // A row that was there keeps its height, measured or estimated, until it is
            // measured again: the best guess it has, and what moves the view when a row above
            // it is measured is then what its height really changed. A new row has the mean.
            if (row >= known)
                heights_[row] = int(measuredSum_ / measuredCount_ + 0.5);
            exact_[row] = false;
            continue;
        }
        heights_[row] = rows_->height(row, width);
        exact_[row] = true;
        measuredSum_ += heights_[row];
        ++measuredCount_;
    }
    const bool offsetsKnown = offsets_.size() > start;
    offsets_.resize(count + 1);
    int y = start > 0 && offsetsKnown ? offsets_[start] : padding;
    for (int row = offsetsKnown ? start : 0; row < count; ++row) {
        offsets_[row] = y;
        y += heights_[row];
    }
    offsets_[count] = y;
}

int TranscriptViewport::contentHeight() const {
    return (offsets_.isEmpty() ? padding : offsets_.last()) + markerHeight + padding;
}

int TranscriptViewport::visibleBottom() const {
    return verticalScrollBar()->value() + viewport()->height();
}

bool TranscriptViewport::nearEnd() const {
    return contentHeight() - visibleBottom() < nearEndDistance;
}

std::optional<std::pair<int, int>> TranscriptViewport::builtRange() const {
    if (built_.isEmpty())
        return std::nullopt;
    return std::make_pair(built_.firstKey(), built_.lastKey());
}

QWidget* TranscriptViewport::rowWidget(int row) const {
    auto it = built_.constFind(row);
    return it == built_.constEnd() ? nullptr : it->widget;
}

void TranscriptViewport::layoutRows(bool atEnd) {
    QScrollBar* bar = verticalScrollBar();
    int maximum = std::max(0, contentHeight() - viewport()->height());
    // A range that brings the scroll bar or takes it away lays the area out at once (the
    // scroll area would on its next turn): the rows are then measured and built at the width
    // they are shown at, once, rather than drawn and then done again at the other width. The
    // new width reaches `resizeEvent`, which measures and places the rows.
    if (!relayingOut_ && appeared_ && isVisible() &&
        verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && (maximum > 0) != bar->isVisible()) {
        const QScopedValueRollback relaying(relayingOut_, true);
        {
            const QSignalBlocker block(bar);
            bar->setRange(0, maximum);
        }
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        maximum = std::max(0, contentHeight() - viewport()->height());
    }
    const QSignalBlocker block(bar);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, maximum);
    if (atEnd)
        bar->setValue(maximum);
    updateRange();
    lastNearEnd_ = nearEnd();
}

void TranscriptViewport::setEstimatesHeights(bool estimates) {
    estimates_ = estimates;
}

// Measures the estimated rows of [first, last) and moves the rows after them; a change above
// the top of the view moves the scroll position with it. True when a height changed.
bool TranscriptViewport::measureExactly(int first, int last) {
    const int width = std::max(1, viewport()->width() - 2 * padding);
    const int top = verticalScrollBar()->value();
    // A view at the end stays there, whatever the rows it shows turn out to measure; one whose
    // rows all fit is at its start, and stays there.
    const bool atEnd = verticalScrollBar()->maximum() > 0 && top >= verticalScrollBar()->maximum();
    int changedFrom = -1;
    int shiftAbove = 0;
    for (int row = first; row < last; ++row) {
        if (exact_[row])
            continue;
        exact_[row] = true;
        const int height = rows_->height(row, width);
        measuredSum_ += height;
        ++measuredCount_;
        if (height == heights_[row])
            continue;
        if (offsets_[row] < top)
            shiftAbove += height - heights_[row];
        heights_[row] = height;
        if (changedFrom < 0)
            changedFrom = row;
    }
    if (changedFrom < 0)
        return false;
    const int count = int(heights_.size());
    int y = offsets_[changedFrom];
    for (int row = changedFrom; row < count; ++row) {
        offsets_[row] = y;
        y += heights_[row];
    }
    offsets_[count] = y;
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    if (atEnd)
        bar->setValue(bar->maximum());
    else if (shiftAbove != 0)
        bar->setValue(top + shiftAbove);
    return true;
}

void TranscriptViewport::updateRange() {
    const int count = rows_ ? rows_->count() : 0;
    int top = verticalScrollBar()->value();
    const int overscan = viewport()->height();
    int first = 0;
    int last = 0;
    // While estimating, the rows near the view are measured until their range holds still.
    for (int pass = 0; pass < 4; ++pass) {
        top = verticalScrollBar()->value();
        const int from = top - overscan;
        const int to = top + viewport()->height() + overscan;
        first = int(std::upper_bound(offsets_.begin(), offsets_.begin() + count, from) -
                    offsets_.begin()) -
                1;
        first = std::max(first, 0);
        last = first;
        while (last < count && offsets_[last] < to)
            ++last;
        if (!estimates_ || !measureExactly(first, last))
            break;
    }
    // rows [first, last) are near the visible area
    for (auto it = built_.begin(); it != built_.end();) {
        if (it.key() < first || it.key() >= last) {
            delete it->widget;
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    const int width = std::max(1, viewport()->width() - 2 * padding);
    for (int row = first; row < last; ++row) {
        const QRect geometry(padding, offsets_[row] - top, width, heights_[row]);
        auto it = built_.find(row);
        if (it == built_.end()) {
            QWidget* widget = rows_->create(row, viewport());
            it = built_.insert(row, Built{widget, rows_->revision(row)});
            // Placed before it is shown, so showing it does not size it to its hint.
            widget->setGeometry(geometry);
            widget->show();
            continue;
        }
        it->widget->setGeometry(geometry);
    }
    placeButton();
}

void TranscriptViewport::scrollContentsBy(int, int dy) {
    // Moves the built rows with the pixels already drawn, so following a growing transcript
    // paints only the rows that changed and the strip that came into view.
    if (dy != 0)
        viewport()->scroll(0, dy);
    updateRange();
}

void TranscriptViewport::scrollToLatest() {
    if (!isVisible()) {
        scrollPending_ = true;
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    updateRange();
    lastNearEnd_ = nearEnd();
}

void TranscriptViewport::userScrolled() {
    scrollingManually_ = true;
    manualEnd_.start();
}

void TranscriptViewport::scrollValueChanged() {
    const bool near = nearEnd();
    if (near != lastNearEnd_) {
        lastNearEnd_ = near;
        if (scrollingManually_)
            setFollowing(near);
    }
}

void TranscriptViewport::setFollowing(bool following) {
    if (following == followingLatest_)
        return;
    followingLatest_ = following;
    updateButton();
    emit followingChanged(following);
}

void TranscriptViewport::setUpdate(const TranscriptUpdate& update) {
    const bool changed = update_ && *update_ != update;
    update_ = update;
    if (changed && appeared_ && autoFollow_ && followingLatest_)
        scrollToLatest();
}

void TranscriptViewport::setAutoFollow(bool autoFollow) {
    if (autoFollow == autoFollow_)
        return;
    autoFollow_ = autoFollow;
    setFollowing(autoFollow);
    if (autoFollow)
        scrollToLatest();
    updateButton();
}

void TranscriptViewport::setOffersReturn(bool offers) {
    offersReturn_ = offers;
    updateButton();
}

void TranscriptViewport::updateButton() {
    returnButton_->setVisible(offersReturn_ && !(followingLatest_ && autoFollow_));
    placeButton();
}

void TranscriptViewport::placeButton() {
    const QSize size = returnButton_->sizeHint();
    const QRect area = viewport()->geometry();
    returnButton_->setGeometry(area.right() + 1 - buttonMargin - size.width(),
                               area.bottom() + 1 - buttonMargin - size.height(), size.width(),
                               size.height());
    returnButton_->raise();
}

void TranscriptViewport::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = followingLatest_ && autoFollow_;
    if (!isVisible()) {
        // Measured at the new width when shown.
        pendingFrom_ = std::min(pendingFrom_.value_or(int(heights_.size())), int(heights_.size()));
        if (atEnd && appeared_)
            scrollPending_ = true;
        return;
    }
    remeasure(false);
    // Rows whose content follows the width (where a long text's rows end) show it.
    refreshBuilt(0);
    layoutRows();
    if (atEnd && appeared_)
        scrollToLatest();
}

void TranscriptViewport::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // What changed while the view was hidden.
    const std::optional<int> pending = std::exchange(pendingFrom_, std::nullopt);
    const bool scroll = std::exchange(scrollPending_, false);
    if (appeared_) {
        if (pending)
            applyChanges(*pending);
        if (scroll)
            scrollToLatest();
        return;
    }
    appeared_ = true;
    if (pending)
        applyChanges(*pending);
    remeasure(false);
    layoutRows();
    // The first position: the end of the transcript when following, else its beginning.
    if (autoFollow_)
        scrollToLatest();
    else
        verticalScrollBar()->setValue(0);
    lastNearEnd_ = nearEnd();
}

bool TranscriptViewport::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel)
        userScrolled();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace parvane
