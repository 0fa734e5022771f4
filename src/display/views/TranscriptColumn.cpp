#include "display/views/TranscriptColumn.h"

#include "display/views/TranscriptColumnRows.h"

#include <QEvent>
#include <QVBoxLayout>

namespace parvane {
namespace {

// The longest the full text's lines are looked for between two events, in milliseconds, and
// how long after a change of the text or the width that begins: a text that keeps changing (a
// draft rewritten many times a second) is looked at once it holds still.
constexpr int settleSlice = 4;
constexpr int settleDelay = 150;

} // namespace

TranscriptColumn::TranscriptColumn(QWidget* parent)
    : QWidget(parent), viewport_(new TranscriptViewport(this)),
      rows_(std::make_unique<TranscriptColumnRows>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewport_);
    viewport_->setRows(rows_.get());
    // Between events, while shown, the full text's lines are found ahead of the view.
    settling_.setSingleShot(true);
    connect(&settling_, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        const bool more = rows_->settle(settleSlice);
        // Rows that a jump had laid out from a piece before them, where the text's own lines
        // end elsewhere, show those now.
        const int corrected = rows_->takeFirstChanged();
        if (corrected != std::numeric_limits<int>::max())
            viewport_->rowsChanged(corrected);
        if (more)
            settling_.start(0);
    });
    viewport_->installEventFilter(this);
}

bool TranscriptColumn::eventFilter(QObject* watched, QEvent* event) {
    // A new width or the view shown again: the lines are found anew at the width it has.
    if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        settling_.start(settleDelay);
    return QWidget::eventFilter(watched, event);
}

TranscriptColumn::~TranscriptColumn() {
    viewport_->setRows(nullptr);
}

void TranscriptColumn::setLane(const LiveTranscript::Lane& lane, const ColumnStyle& style,
                               qsizetype appended) {
    rows_->set(lane, style, appended);
    viewport_->setAutoFollow(style.autoFollow);
    if (rows_->takeRestyled())
        viewport_->rowsRestyled();
    viewport_->rowsChanged(rows_->takeFirstChanged());
    viewport_->setUpdate(updateKey(lane, style.layout));
    // A text that keeps changing at its end waits to be looked at until it holds still; but
    // rows a jump laid out from a piece before them go on being set right meanwhile.
    if (rows_->fullText() && !(settling_.isActive() && !rows_->linesFound()))
        settling_.start(settleDelay);
}

int TranscriptColumn::rowCount() const {
    return rows_->count();
}

bool TranscriptColumn::linesFound() const {
    return rows_->linesFound();
}

void TranscriptColumn::relabel() {
    rows_->relabel();
    viewport_->relabel();
    viewport_->rowsChanged(rows_->takeFirstChanged());
}

TranscriptUpdate TranscriptColumn::updateKey(const LiveTranscript::Lane& lane,
                                             TranscriptLayout layout) {
    TranscriptUpdate update;
    update.count = lane.captions.size();
    if (!lane.captions.isEmpty())
        update.lastID = lane.captions.last().id;
    for (const Caption& draft : lane.drafts) {
        update.drafts.append(draft.original);
        update.drafts.append(draft.translation);
    }
    update.layout = layout;
    return update;
}

} // namespace parvane
