#pragma once

#include "display/LiveTranscript.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/TranscriptViewport.h"

#include <QWidget>

namespace parvane {

/// How a column shows its lane, from the window's stored preferences.
struct ColumnStyle {
    TranscriptLayout layout = TranscriptLayout::bubbles;
    double captionSize = 20;
    CaptionTypeface typeface = CaptionTypeface::system;
    QStringList keywords; ///< empty while highlighting is off
    QColor accent;
    bool autoFollow = true;
    bool operator==(const ColumnStyle&) const = default;
};

/// One scrolling transcript column over one lane: a bubble per caption (the lane's drafts
/// after its confirmed captions, a draft sharing a confirmed caption's id shown once, marked
/// live) or the lane's paragraph as full text, in an auto-following viewport.
class TranscriptColumn : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptColumn(QWidget* parent = nullptr);
    ~TranscriptColumn() override;

    void setLane(const LiveTranscript::Lane& lane, const ColumnStyle& style);
    TranscriptViewport* viewport() const { return viewport_; }

    /// The change key of a lane in a layout.
    static TranscriptUpdate updateKey(const LiveTranscript::Lane& lane, TranscriptLayout layout);

private:
    class Rows;
    TranscriptViewport* viewport_;
    std::unique_ptr<Rows> rows_;
};

} // namespace parvane
