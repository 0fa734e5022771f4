#pragma once

#include "records/HistoryBrowser.h"

#include <QListWidget>
#include <QUuid>
#include <optional>

namespace parvane {

/// The record list of the history page: section headers ("上午", "下午", the days) that cannot
/// be selected, "无记录" rows, and one two-line row per record (its display name, then the
/// day key and the start time in fixed-width digits). Drawn by a delegate, so a list of a
/// thousand records costs no widget per row. Main thread only.
class HistoryList : public QListWidget {
    Q_OBJECT
public:
    enum Kind { header, record, empty };
    static constexpr int kindRole = Qt::UserRole + 1;
    static constexpr int detailRole = Qt::UserRole + 2;
    static constexpr int idRole = Qt::UserRole + 3;

    explicit HistoryList(QWidget* parent = nullptr);

    /// Shows the sections and selects the record of `selected` when listed; emits nothing.
    void show(const QList<HistorySection>& sections, bool showDate,
              const std::optional<QUuid>& selected);
    /// The item of a record, or nullptr.
    QListWidgetItem* itemOf(const QUuid& id) const;

signals:
    /// The user selected a record (none when the selection was cleared).
    void recordSelected(std::optional<QUuid> id);
    /// A context menu was asked for on a record.
    void menuRequested(const QUuid& id, const QPoint& global);
};

} // namespace parvane
