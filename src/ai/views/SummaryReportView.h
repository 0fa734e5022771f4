#pragma once

#include "records/SummaryReport.h"

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QTextLayout;

namespace parvane {

/// A summary report drawn as text the user can select and copy: its title when asked for, its
/// overview, then each section's heading and its points, each point a row of a muted bullet
/// and its text aligned on the first baseline, 9 points apart, the text wrapping over as many
/// lines as it needs. Text wraps at any character where it has no break. The summary sheet and
/// the summaries page both draw a report through it.
///
/// A report of any length keeps the window responsive: its paragraphs are laid out in pieces
/// of a few thousand characters, those on screen when they are drawn and the rest a few at a
/// time between events, and a piece not yet laid out counts with an estimated height. Main
/// thread only.
class SummaryReportView : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool title = true;             ///< the report's title first, in the title-2 font, bold
        bool secondaryOverview = true; ///< the overview in the muted colour
        int spacing = 16;              ///< between the title, the overview and the sections
    };

    explicit SummaryReportView(Look look, QWidget* parent = nullptr);
    ~SummaryReportView() override;

    void setReport(const SummaryReport& report);
    /// The text as shown, one paragraph a line, each point after its "• ".
    QString text() const;
    QString selectedText() const;
    void selectAll();

    // Character offsets into `text()`, as assistive technology reads the report.
    /// Where the selection starts and ends (equal when nothing is selected), in order.
    std::pair<int, int> selectedRange() const;
    /// Where the selection's moving end is.
    int cursorOffset() const;
    /// Selects from `anchor` to `cursor` (each kept within the text; an offset in a point's
    /// "• " mark stands for the point's start).
    void selectRange(int anchor, int cursor);
    /// The box of the character at `offset` in the view's coordinates; empty for a character
    /// that is not drawn (a point's mark, the line feed between paragraphs).
    QRect characterRect(int offset) const;
    /// The offset of the character at `point`, in the view's coordinates.
    int offsetAt(const QPoint& point);

    /// Whether every piece is laid out at the current width (tests and benchmarks).
    bool layoutComplete() const;
    /// The characters laid out at the current width so far.
    qsizetype laidOutCharacters() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class Role { title, overview, heading, point };
    struct Piece {
        int start = 0;
        int length = 0;
        qreal top = 0; // within its paragraph
        qreal height = 0;
        bool laid = false;
        // Its characters' advance at an average width, and its line feeds, for estimates.
        qreal advance = 0;
        int feeds = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    struct Paragraph {
        Role role;
        QString text;
        qreal before = 0; // space above it
        qreal top = 0;
        qreal height = 0;
        std::vector<Piece> pieces;
    };
    struct Position {
        int paragraph = 0;
        int offset = 0;
        auto operator<=>(const Position&) const = default;
    };

    QFont fontOf(Role role) const;
    qreal indentOf(Role role) const;
    qreal estimate(const Paragraph& paragraph, const Piece& piece) const;
    void layOut(Paragraph& paragraph, Piece& piece) const;
    /// Places the paragraphs and pieces from the heights known; true when the total changed.
    bool place() const;
    void measure();
    void restart();
    void continueLayout();
    qreal total() const;
    Position positionAt(const QPointF& point);
    /// A point's "• " mark, before its text in `text()`.
    int markLength(const Paragraph& paragraph) const;
    int offsetOf(Position position) const;
    Position positionOf(int offset) const;
    void copySelection() const;

    const Look look_;
    mutable std::vector<Paragraph> paragraphs_;
    QString text_; ///< as `text()` gives it
    mutable int width_ = -1;
    mutable qreal total_ = 0;
    Position anchor_, focus_;
    QTimer idle_;
};

} // namespace parvane
