#pragma once

#include "display/CaptionKeywords.h"
#include "display/views/ParagraphLayout.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <utility>

namespace parvane {

/// One selection over a text that several labels show in consecutive pieces (a long full text
/// laid out as one row per piece): positions are in the whole text, so a drag from one piece
/// into another, "select all" and copying work on the whole text as they do in one label.
class SharedSelection : public QObject {
    Q_OBJECT
public:
    /// The whole text; a new text clears the selection.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void select(int anchor, int cursor);
    int anchor() const { return anchor_; }
    int cursor() const { return cursor_; }
    QString selectedText() const;

signals:
    void changed();

private:
    QString text_;
    int anchor_ = -1;
    int cursor_ = -1;
    QPointer<SharedSelection> shared_;
    int sharedOffset_ = 0;
    QMetaObject::Connection sharedChanged_;
};

/// A caption text drawn as plain text (never as markup), with keyword highlights drawn from
/// formats of its own, laid out right to left when the text is, and selectable for copying.
/// Wraps onto as many lines as it needs, or shows one line cut at its head.
class CaptionLabel : public QWidget {
    Q_OBJECT
public:
    explicit CaptionLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setCaptionFont(const QFont& font);
    /// The text colour; an invalid colour uses the palette's text colour.
    void setColor(const QColor& color);
    /// Keyword ranges of the text; each gets a faint background of the text colour.
    void setHighlights(const QList<KeywordRange>& ranges);
    const QList<KeywordRange>& highlights() const { return highlights_; }
    /// One line only, cut at its head ("…end") when too wide.
    void setSingleLine(bool single);
    /// Extra points between wrapped lines.
    void setExtraLineSpacing(double spacing);
    void setSelectable(bool selectable);
    /// Selects within `selection`'s text, of which this label shows the piece that starts at
    /// `offset` (not owned; nullptr = a selection of its own).
    void setSharedSelection(SharedSelection* selection, int offset);

    /// Whether the text is laid out right to left (and its lines aligned to the right).
    bool rightToLeft() const { return rtl_; }
    /// The selected text ("" when nothing is selected).
    QString selectedText() const;

    /// The height the text needs at `width` in `font`. A long text measured again after a
    /// change at its end (a running transcript) lays out only its last lines again.
    static int heightFor(const QString& text, const QFont& font, int width, double extraSpacing = 0,
                         bool singleLine = false);
    /// How a wrapped text is laid out: its direction and alignment, wrapping at word
    /// boundaries or anywhere.
    static QTextOption wrappedOption(bool rightToLeft);
    /// The highlight formats of a text: a background of `color` at opacity 0.16 per range.
    static QList<QTextLayout::FormatRange> highlightFormats(const QList<KeywordRange>& ranges,
                                                            const QColor& color);

    bool hasHeightForWidth() const override { return !singleLine_; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    int positionAt(const QPointF& point) const;
    /// The selected range of this label's text, [first, second); empty when none.
    std::pair<int, int> selectedRange() const;
    void select(int anchor, int cursor);
    void selectAll();
    int shownLength() const { return int(singleLine_ ? shown_.size() : text_.size()); }
    QColor textColor() const;

    QString text_;
    QString shown_;       // the text as laid out (cut at its head in single-line mode)
    int shownOffset_ = 0; // where `shown_` starts in `text_` (after the ellipsis)
    QFont font_;
    QColor color_;
    QList<KeywordRange> highlights_;
    bool singleLine_ = false;
    double extraSpacing_ = 0;
    bool selectable_ = true;
    bool rtl_ = false;
    QTextLayout layout_;        // single-line mode
    ParagraphLayout paragraph_; // wrapped text
    int laidOutWidth_ = -1;
    int anchor_ = -1;
    int cursor_ = -1;
    QPointer<SharedSelection> shared_;
    int sharedOffset_ = 0;
    QMetaObject::Connection sharedChanged_;
};

} // namespace parvane
