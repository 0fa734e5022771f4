#pragma once

#include "records/HistoryBrowser.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

namespace parvane {

/// The rows of the history list as an item model. It holds the browser's rows, which point into
/// the shared lesson list, and makes a row's texts only when the view asks for them, so showing
/// twenty thousand records costs the rows on screen, not one text per record.
///
/// Besides the texts it tells each row's shape (`shapeRole`): for a header -1, for "无记录" -2,
/// and for a record a number that is the same for every record whose texts are written in the
/// same scripts (the set of Unicode scripts of its shown name; its second line is the day key
/// and the time, or the time alone, which are of one set for every record). Records of one shape
/// are drawn in the same fonts, so the delegate measures one of them and sizes the others alike.
///
/// Main thread only, but for `shapesOf`.
class HistoryRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kindRole = Qt::UserRole + 1;   ///< `HistoryRow::Kind`
    static constexpr int detailRole = Qt::UserRole + 2; ///< a record's second line
    static constexpr int idRole = Qt::UserRole + 3;     ///< a record's id, as text
    static constexpr int shapeRole = Qt::UserRole + 4;  ///< see above
    static constexpr int headerShape = -1;
    static constexpr int emptyShape = -2;

    using QAbstractListModel::QAbstractListModel;

    /// Shows these rows (a reset), with each row's shape as `shapesOf` gives them, or, without
    /// them, worked out as each row is first asked for.
    void setRows(HistoryRows rows, QList<int> shapes = {});
    /// The shape of every row of `rows` (see `shapeRole`), where the name "未排课" is shown as
    /// `unscheduled`. Reads every record's name: on a worker for a long list, so the list takes
    /// its rows in without that. Safe on any thread.
    static QList<int> shapesOf(const HistoryRows& rows, const QString& unscheduled);
    /// Whether `rows` are the rows shown now, of the same lesson list.
    bool shows(const HistoryRows& rows) const;
    /// Reads every row's texts again (after a change of the interface language): a reset.
    void reread();
    const HistoryRows& rows() const { return rows_; }
    /// The row of the record with this id; -1 when it is not listed.
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int shapeOf(int row) const;

    HistoryRows rows_;
    mutable QList<int> shapes_; ///< per row, worked out when first asked; `unknown` until then
    /// The days' names by their first moment, kept until the language changes (each name is a
    /// date formatter's work).
    mutable QHash<double, QString> dayNames_;
};

} // namespace parvane
