#pragma once

#include "records/HistoryBrowser.h"

#include <QListView>
#include <QUuid>
#include <optional>

namespace parvane {

class HistoryRowModel;

/// The record list of the history page: section headers ("上午", "下午", the days) that cannot
/// be selected, "无记录" rows, and one two-line row per record (its display name, then the
/// day key and the start time in fixed-width digits). A view of `HistoryRowModel` drawn by a
/// delegate: a row's texts are made when it is drawn, and rows of one shape are measured once,
/// so a list of twenty thousand records is shown in a moment. Main thread only.
class HistoryList : public QListView {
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

    /// Shows the rows and selects the record of `selected` when listed; emits nothing. Rows
    /// that are the ones shown already are kept as they are, with their scroll position.
    void show(const HistoryRows& rows, const std::optional<QUuid>& selected);
    /// How many rows the list has (headers and "无记录" included).
    int count() const;
    /// The row of a record; invalid when it is not listed.
    QModelIndex indexOf(const QUuid& id) const;
    HistoryRowModel* rows() const { return model_; }

signals:
    /// The user selected a record (none when the selection was cleared).
    void recordSelected(std::optional<QUuid> id);
    /// A context menu was asked for on a record.
    void menuRequested(const QUuid& id, const QPoint& global);

protected:
    void changeEvent(QEvent* event) override;

private:
    HistoryRowModel* model_;
    bool showing_ = false;
};

} // namespace parvane
