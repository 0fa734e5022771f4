#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace parvane {

class FeedbackPageModel;

/// The feedback page's list of tickets: one row per ticket (title, status and last change),
/// the selected one tinted; "Load more" while the service holds more; a note when empty.
class FeedbackTicketList : public QScrollArea {
    Q_OBJECT
public:
    explicit FeedbackTicketList(FeedbackPageModel& model, QWidget* parent = nullptr);

    /// The row buttons, in list order (tests).
    QList<QWidget*> rows() const;
    QPushButton* loadMoreButton() const { return loadMore_; }
    QLabel* emptyLabel() const { return empty_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh(bool force = false);

    FeedbackPageModel& model_;
    QWidget* content_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* loadMore_ = nullptr;
    QList<QWidget*> rows_;
    QStringList shownKey_; ///< what the rows show now: ids, titles, states, times, selection
};

} // namespace parvane
