#pragma once

#include "display/LiveTranscript.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/TranscriptViewport.h"

#include <QTimer>
#include <QWidget>
#include <limits>

namespace parvane {

class TranscriptColumnRows;

/// How a column shows its lane, from the window's stored preferences.
struct ColumnStyle {
    TranscriptLayout layout = TranscriptLayout::bubbles;
    double captionSize = 20;
    CaptionTypeface typeface = CaptionTypeface::system;
    QStringList keywords; ///< empty while highlighting is off
    QColor accent;
    bool autoFollow = true;
    /// Rows show only the translation, large (the window's focus mode); a row without a
    /// translation yet shows nothing.
    bool focus = false;
    /// Bubbles of the professional or the on-device engine carry that engine's tag above them.
    bool engineTags = false;
    /// The widest a bubble grows (a stored record's rows stay at 640 points).
    double bubbleWidth = std::numeric_limits<double>::infinity();
    /// An empty lane shows that it waits for speech (a live lane); a stored record shows none.
    bool waitingRow = true;
    bool operator==(const ColumnStyle&) const = default;
};

/// One scrolling transcript column over one lane: a bubble per caption (the lane's drafts
/// after its confirmed captions, a draft sharing a confirmed caption's id shown once, marked
/// live) or the lane's paragraph as full text, in an auto-following viewport. A long full text
/// is shown in pieces of about 1,500 characters, one row each, which select and copy together
/// as one text; so, as with bubbles, only the rows near the view are laid out. A piece ends
/// where one of the text's lines ends, so the pieces show the paragraph unchanged, one line
/// after another. Where the lines end is found from the text's start as far as the rows shown,
/// and further ahead between events while the column is shown; a jump far ahead of that lays
/// out only the rows it shows, from the piece before them, and those rows take the text's own
/// line ends when the lines found from the start reach them (mostly the same ones).
class TranscriptColumn : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptColumn(QWidget* parent = nullptr);
    ~TranscriptColumn() override;

    /// Shows a lane. `appended`: its confirmed captions are those of the lane shown before
    /// with that many more at the end (a caption filed into a stored lesson), so only those are
    /// looked at, not every caption before them.
    void setLane(const LiveTranscript::Lane& lane, const ColumnStyle& style,
                 qsizetype appended = 0);
    TranscriptViewport* viewport() const { return viewport_; }
    /// The number of rows shown (the waiting text counts as one, the full text as one per
    /// piece).
    int rowCount() const;
    /// The interface language changed: the rows are built again with their texts read anew.
    void relabel();
    /// Whether every row of the full text shows the text's own lines, none of them still laid
    /// out from the piece before it after a jump (also when no full text is shown): the rows
    /// then end where one layout of the whole text ends its lines.
    bool linesFound() const;

    /// The change key of a lane in a layout.
    static TranscriptUpdate updateKey(const LiveTranscript::Lane& lane, TranscriptLayout layout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TranscriptViewport* viewport_;
    std::unique_ptr<TranscriptColumnRows> rows_;
    QTimer settling_; ///< finds the full text's lines between events while shown
};

/// The transcript text of a lane or a lesson as one selectable block in the caption face at
/// the caption size, with 5 points between lines; an empty text shows that the record has no
/// text in the chosen language. Right-to-left text is laid out and aligned right to left.
QWidget* fullTranscript(const QString& text, CaptionTypeface typeface, double captionSize,
                        QWidget* parent);

} // namespace parvane
