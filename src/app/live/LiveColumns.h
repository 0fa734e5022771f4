#pragma once

#include "display/views/EngineTag.h"
#include "display/views/LiveTranscriptView.h"
#include "display/views/TranscriptColumn.h"
#include "widgets/RoundedPanel.h"

#include <QWidget>

class QToolButton;

namespace parvane {

/// The live page's transcript columns: the display's live transcript (one column over all
/// captions, or one per audio source with the captions that carry no source in a collapsed
/// block below) on the page's rounded panels, with the engine tags above the bubbles and the
/// focus mode's translations-only rows. A new session gets a fresh transcript, scrolled to its
/// start.
class LiveColumns : public QWidget {
    Q_OBJECT
public:
    LiveColumns(CaptionFeed* feed, Defaults store, QWidget* parent = nullptr);

    /// Shows the session's transcript with its language-pair label, one column per source when
    /// `dual`, in focus mode when `focus`, with the window's accent. Redraws only when one of
    /// them changed; the transcript follows the feed and the display preferences by itself.
    void show(const QString& direction, bool dual, bool focus, const QColor& accent);
    /// A new session: a fresh transcript, scrolled to its start.
    void reset();
    /// Reads every text again in the interface language of the moment.
    void relabel();

    LiveTranscriptView* view() const { return view_; }
    bool dual() const { return view_->options().separateSources; }
    TranscriptColumn* single() const { return dual() ? nullptr : view_->column(0); }
    TranscriptColumn* source(int index) const { return dual() ? view_->column(index) : nullptr; }
    TranscriptColumn* unknown() const { return view_->column(2); }
    QWidget* unknownBlock() const { return view_->unknownBlock(); }
    QToolButton* unknownToggle() const { return view_->unknownToggle(); }

private:
    LiveTranscriptView* makeView(const LiveTranscriptView::Options& options);

    CaptionFeed* feed_;
    Defaults store_;
    LiveTranscriptView* view_ = nullptr;
};

} // namespace parvane
