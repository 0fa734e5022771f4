#pragma once

#include "workspace/DisplayOptions.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <optional>

class QPushButton;

namespace parvane {

/// The rows a transcript viewport shows. Rows are built only near the visible area, so the
/// source must be able to tell a row's height without building it.
class TranscriptRows {
public:
    virtual ~TranscriptRows() = default;
    virtual int count() const = 0;
    /// Changes whenever the content of that row changes (a draft's text, a late translation).
    virtual quint64 revision(int row) const = 0;
    virtual int height(int row, int width) const = 0;
    /// A row's height for estimating the rows around it; `exact` tells whether it is the row's
    /// height, as it is by default. A source whose exact heights cost more than the row itself
    /// (rows of one long text, laid out from its start) may give an estimate: `height` is asked
    /// before the row is shown.
    virtual int estimate(int row, int width, bool* exact) const {
        *exact = true;
        return height(row, width);
    }
    /// The rows are measured at another width from now on: a source whose rows themselves
    /// depend on the width (where a long text's rows end) takes it here, and gives the rows
    /// that change new revisions. Nothing by default.
    virtual void prepareWidth(int width) const { (void)width; }
    virtual QWidget* create(int row, QWidget* parent) const = 0;
    /// Shows the row's current content in a widget `create` made; false to have it rebuilt.
    virtual bool refresh(QWidget* widget, int row) const = 0;
};

/// The change key of what a viewport shows; following scrolls only when it changes, so a
/// redraw that leaves the shown captions alone never moves the view.
struct TranscriptUpdate {
    qsizetype count = 0;         ///< confirmed captions shown
    std::optional<QUuid> lastID; ///< id of the last of them
    QStringList drafts;          ///< the provisional texts shown, original then translation
    TranscriptLayout layout = TranscriptLayout::bubbles;
    bool operator==(const TranscriptUpdate&) const = default;
};

/// The scrolling container of a live transcript column. It keeps the newest caption in view
/// while the user stays at the end, stops following as soon as the user scrolls away from it
/// (42 points or more from the end), resumes when the user scrolls back, and offers a button
/// that jumps back to the newest caption. Rows are laid out without spacing inside 10 points
/// of padding, followed by a 1-point end marker. While it is hidden (its page is not on screen)
/// it measures and scrolls nothing: changes and a due scroll to the end wait until it is shown.
class TranscriptViewport : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TranscriptViewport(QWidget* parent = nullptr);
    ~TranscriptViewport() override;

    /// The rows to show (not owned; must outlive the viewport or be replaced first).
    void setRows(const TranscriptRows* rows);
    /// The rows' count or content changed: remeasures the changed rows and rebuilds the shown
    /// ones that changed. Call before `setUpdate`.
    void rowsChanged();
    /// The same when the caller knows that the rows before `firstChanged` kept their content
    /// (and revision): only the rows from there on are looked at, so a draft update at the end
    /// of a long transcript costs the same as one at the end of a short one.
    void rowsChanged(int firstChanged);
    /// The rows' look changed (the accent) but neither their content nor their heights: the
    /// shown rows are refreshed in place and nothing is measured.
    void rowsRestyled();
    /// A new change key; scrolls to the end when it differs, auto-follow is on and the view
    /// is following.
    void setUpdate(const TranscriptUpdate& update);
    void setAutoFollow(bool autoFollow);
    /// Whether the button back to the newest caption is offered at all (a stored record,
    /// read from its start, has no newest caption to return to).
    void setOffersReturn(bool offers);
    /// Measures only the rows near the visible area and gives the others the mean height of
    /// the rows measured so far (a few sample rows when all of them changed), so that opening a
    /// long transcript or changing its caption size costs the rows on screen, not all of them.
    /// A row is measured exactly before it is shown; rows above the view that change their
    /// height keep the view where it was, and a view at the end stays at the end.
    void setEstimatesHeights(bool estimates);
    /// Reads the return button's text again (the interface language changed).
    void relabel();

    bool autoFollow() const { return autoFollow_; }
    bool followingLatest() const { return followingLatest_; }
    bool scrollingManually() const { return scrollingManually_; }
    QPushButton* returnButton() const { return returnButton_; }
    /// Content height: padding, rows and end marker.
    int contentHeight() const;
    /// The bottom of the visible rectangle in content coordinates.
    int visibleBottom() const;
    /// Whether the end lies less than 42 points below the visible rectangle.
    bool nearEnd() const;
    /// The rows that currently have widgets (first, last), none when no row is built.
    std::optional<std::pair<int, int>> builtRange() const;
    /// The widget of a built row, or nullptr.
    QWidget* rowWidget(int row) const;
    /// Scrolls so that the end marker sits at the bottom edge.
    void scrollToLatest();

signals:
    void followingChanged(bool following);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Built {
        QWidget* widget;
        quint64 revision;
    };
    void applyChanges(int firstChanged);
    /// Refreshes or rebuilds the built rows from `first` on whose revision changed, and drops
    /// those that are gone.
    void refreshBuilt(int first);
    void remeasure(bool all, int from = 0);
    /// Sets the scroll range and builds the rows near the view; `atEnd` moves the view to the
    /// end first.
    void layoutRows(bool atEnd = false);
    void updateRange();
    void userScrolled();
    void scrollValueChanged();
    void setFollowing(bool following);
    void placeButton();
    void updateButton();

    const TranscriptRows* rows_ = nullptr;
    QList<int> heights_;
    QList<quint64> revisions_;
    QList<int> offsets_; // top of each row, rows_.count() + 1 entries
    int measuredWidth_ = -1;
    bool offersReturn_ = true;
    bool estimates_ = false;
    QList<bool> exact_; // per row, while estimating: its height was measured
    double measuredSum_ = 0;
    int measuredCount_ = 0;
    bool measureExactly(int first, int last);
    QMap<int, Built> built_;
    bool autoFollow_ = true;
    bool followingLatest_ = true;
    bool scrollingManually_ = false;
    bool lastNearEnd_ = true;
    bool appeared_ = false;
    bool relayingOut_ = false;       ///< the scroll bar is being shown or hidden at once
    std::optional<int> pendingFrom_; ///< first changed row while hidden
    bool scrollPending_ = false;     ///< a scroll to the end is due when shown
    std::optional<TranscriptUpdate> update_;
    QTimer manualEnd_;
    QPushButton* returnButton_;
};

} // namespace parvane
