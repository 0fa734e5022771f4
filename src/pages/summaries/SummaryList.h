#pragma once

#include <QListWidget>

namespace parvane {

/// The list of the summaries page: one row per saved summary, its title in at most two lines,
/// then the recording's name and the covered span on a line each, in the muted colour. Drawn
/// by a delegate: each row is as tall as its text in the fonts it is drawn in, as wide as the
/// list (a long title wraps at any character, so nothing scrolls sideways), and a selected
/// row draws its text in the palette's highlighted-text colour. Main thread only.
class SummaryList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int nameRole = Qt::UserRole + 1;
    static constexpr int spanRole = Qt::UserRole + 2;

    explicit SummaryList(QWidget* parent = nullptr);

    /// Adds a row; its title is the item's text.
    QListWidgetItem* addRow(const QString& title, const QString& name, const QString& span);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace parvane
