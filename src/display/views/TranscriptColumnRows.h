#pragma once

#include "display/LiveTranscript.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"
#include "display/views/TranscriptColumn.h"
#include "display/views/TranscriptViewport.h"
#include "display/views/WrappedLineStarts.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <utility>

namespace parvane {

/// The rows of one lane: its confirmed captions, then its drafts that have no confirmed caption
/// of their own. A row keeps its revision while it shows the same, so a draft update remeasures
/// and rebuilds only the draft rows; and while the lane's confirmed captions are the same shared
/// list, a draft update does not look at them at all.
class TranscriptColumnRows final : public TranscriptRows {
public:
    /// The points between the lines of the full text.
    static constexpr double fullTextLineSpacing = 5;

    struct Row {
        Caption caption;
        quint64 revision = 0;
    };

    void set(const LiveTranscript::Lane& lane, const ColumnStyle& style, qsizetype appended);

    /// The first row whose content may have changed since the last call; the rows before it
    /// kept their content and revision.
    int takeFirstChanged();

    /// Whether only the accent changed since the last call (see `set`).
    bool takeRestyled() { return std::exchange(restyled_, false); }

    bool fullText() const { return fullText_; }
    bool linesFound() const { return !fullText_ || !lines_.standsIn(); }

    int count() const override;

    quint64 revision(int row) const override;

    /// The interface language changed: every row is built again.
    void relabel();

    const Caption& caption(int row) const;

    QString engine(int row) const;

    CaptionBubbles value(int row) const;

    QFont fullTextFont() const { return displayFont(style_.typeface, style_.captionSize, false); }
    QFont focusFont() const { return displayFont(style_.typeface, style_.captionSize, true); }

    void prepareWidth(int width) const override;

    int height(int row, int width) const override;

    int estimate(int row, int width, bool* exact) const override;

    QWidget* create(int row, QWidget* parent) const override;

    bool refresh(QWidget* widget, int row) const override;

    /// Finds more of the full text's line starts for about `budget` milliseconds; false once
    /// all are known (or there is no full text), so that a jump far into a long text finds
    /// them known. The rows whose ends the lines found correct (where a jump had them laid
    /// out from a piece before them) change, for `takeFirstChanged`.
    bool settle(int budget);

    /// The part of the full text a row shows: the lines that start from its piece's place to
    /// the next piece's. Where the lines before it are not known, they are laid out from the
    /// piece before (see `WrappedLineStarts`), so a jump into a long text lays out the pieces
    /// it shows, not every one before them.
    std::pair<int, int> range(int row) const;

    /// The text a row shows.
    QString piece(int row) const;

private:
    void changed(int row) { firstChanged_ = std::min(firstChanged_, row); }

    // A part of the full text, with the spacing of the lines within it below it unless it ends
    // the text; a part without lines (its piece's place fell inside a line) takes no room.
    int pieceHeight(std::pair<int, int> part, int width) const;

    // Splits a new full text into pieces. While the text only changed at its end (a draft, a
    // new sentence), the pieces whose end was chosen wholly within the unchanged part keep
    // their place and revision, so only the last rows are measured and built again.
    void setPieces(const QString& text, bool wasFull);

    void touch(int row);

    // Takes the lane's confirmed captions; a row that shows the same caption as before keeps
    // its revision. Captions `appended` after those shown are taken into the rows' own list,
    // which then no longer shares the caller's: the next ones are appended to it in place.
    void setConfirmed(const QList<Caption>& captions, qsizetype appended);

    int confirmedRow(const QUuid& id) const;

    QList<Caption> confirmed_;
    QList<quint64> revisions_;        // per confirmed row
    mutable QHash<QUuid, int> index_; // confirmed row of an id, built when first asked
    QList<int> live_;                 // confirmed rows a draft shares, ascending
    QList<Row> drafts_;               // drafts shown after the confirmed rows
    QString text_;
    QList<int> pieces_;                     // the place of each piece in the full text
    mutable QList<quint64> pieceRevisions_; // per piece
    mutable WrappedLineStarts lines_;       // of the full text at the rows' width
    mutable quint64 revisionCounter_ = 0;
    mutable SharedSelection selection_;
    ColumnStyle style_;
    bool fullText_ = false;
    bool waiting_ = true;
    bool restyled_ = false;
    int firstChanged_ = 0;
    quint64 styleRevision_ = 1;
};

} // namespace parvane
