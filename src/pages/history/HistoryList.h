#pragma once

#include "records/HistoryBrowser.h"
#include "widgets/PaintedItemsAccessible.h"

#include <QAccessible>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QUuid>
#include <optional>
#include <utility>

class QMenu;

namespace parvane {

class HistoryRowModel;

/// The record list of the history page: section headers ("上午", "下午", the days) that cannot
/// be selected, "无记录" rows, and one two-line row per record (its display name, then the
/// day key and the start time in fixed-width digits). A view of `HistoryRowModel` drawn by a
/// delegate: a row's texts are made when it is drawn, and rows of one shape are measured once,
/// so a list of twenty thousand records is shown in a moment. Assistive technology reads the
/// rows on screen (`makeHistoryRowAccessible`), not one object per record: a history of twenty
/// thousand records offers a screen reader the rows it can see, as a person sees them, and a walk
/// of the window's tree costs those rows; scrolling changes them, and the list says so. Main
/// thread only.
class HistoryList : public QListView, public PaintsItems {
    Q_OBJECT
public:
    enum Kind {
        header = HistoryRow::header,
        record = HistoryRow::record,
        empty = HistoryRow::empty
    };
    static constexpr int kindRole = Qt::UserRole + 1;
    static constexpr int detailRole = Qt::UserRole + 2;
    static constexpr int idRole = Qt::UserRole + 3;

    explicit HistoryList(QWidget* parent = nullptr);
    ~HistoryList() override;

    /// Shows the rows and selects the record of `selected` when listed; emits nothing. Rows
    /// that are the ones shown already are kept as they are, with their scroll position. Many
    /// new rows (a long history arriving) have their shapes worked out on a worker first: the
    /// list shows the rows it had until then (`preparing`), then these at once.
    void show(const HistoryRows& rows, const std::optional<QUuid>& selected);
    /// Whether rows given to `show` are still being prepared.
    bool preparing() const { return pending_.has_value(); }
    /// From how many rows on `show` prepares them on a worker.
    static constexpr int preparedApart = 5000;
    /// How many rows the list has (headers and "无记录" included).
    int count() const;
    /// The row of a record; invalid when it is not listed.
    QModelIndex indexOf(const QUuid& id) const;
    HistoryRowModel* rows() const { return model_; }

    /// The rows on screen, whole or in part: the first and how many (none while hidden).
    std::pair<int, int> shownRows() const;

    // The rows on screen to assistive technology, keyed by their row; the list drops the
    // objects of rows that leave the screen, and all of them when its rows change.
    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    std::pair<int, int> accessibleItems() const override { return shownRows(); }
    int accessibleItemAt(const QPoint& point) const override;
    int accessibleFocusItem() const override;
    QHash<int, unsigned>& accessibleObjects() override { return rowAccessibles_; }
    PaintedItemAccessible* makeAccessibleItem(int key) override;

    /// What a click on a row does: a record becomes the current and selected row.
    void press(int row);
    /// Asks for the context menu of a record's row, as a right click in its middle does.
    void openMenu(int row);
    /// Holds `menu`, the context menu just made for the record `id` and not yet shown:
    /// assistive technology reads it as the child of that record's row while it is open, and it
    /// closes when that row leaves the screen (the list scrolls, its rows change without the
    /// record, or the list is hidden with its page).
    void holdMenu(QMenu* menu, const QUuid& id);
    /// The open context menu of the row `row`; none when it has none.
    QMenu* menuOf(int row) const;
signals:
    /// The user selected a record (none when the selection was cleared).
    void recordSelected(std::optional<QUuid> id);
    /// A context menu was asked for on a record.
    void menuRequested(const QUuid& id, const QPoint& global);

protected:
    void changeEvent(QEvent* event) override;
    // Focus and selection reach assistive technology as rows on screen, not as rows of the model.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// Shows `rows` (their shapes given, or none) and the selection.
    void take(const HistoryRows& rows, QList<int> shapes, const std::optional<QUuid>& selected);
    void select(const std::optional<QUuid>& selected);
    /// Tells assistive technology that the rows on screen changed, when they did, and drops
    /// the objects of rows that left it (all of them with `rowsChanged`).
    void shownRowsMoved(bool rowsChanged = false);
    void sendRowEvent(QAccessible::Event type, int row);

    HistoryRowModel* model_;
    bool showing_ = false;
    /// Rows being prepared on a worker, the selection asked for with them, and which
    /// preparation is theirs (a later `show` supersedes an earlier one).
    struct Pending {
        HistoryRows rows;
        std::optional<QUuid> selected;
        quint64 serial = 0;
    };
    std::optional<Pending> pending_;
    quint64 preparations_ = 0;
    QHash<int, unsigned> rowAccessibles_;
    std::pair<int, int> announced_{0, 0}; ///< the rows on screen assistive technology was told of
    QPointer<QMenu> menu_; ///< the context menu of the record `menuRecord_`, while it lives
    QUuid menuRecord_;
};

} // namespace parvane
