#pragma once

#include "records/FollowUpStore.h"
#include "records/Lesson.h"
#include "records/RecordStore.h"
#include "records/SavedSummary.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace parvane {

/// The state and rules of the summaries page over the window's record store: the summaries
/// newest first, the selection (the newest one when the page comes on screen), whether the list
/// is hidden for reading, and what each entry shows (its recording's name, its linked lessons,
/// the text its sheet summarises). Renaming and regenerating go to the record store; opening a
/// lesson goes to the window through `ShowOriginal`. Main thread only.
class SummaryArchive : public QObject {
    Q_OBJECT
public:
    using ShowOriginal = std::function<void(const Lesson& lesson)>;

    SummaryArchive(RecordStore& store, ShowOriginal showOriginal, QObject* parent = nullptr);

    /// `RecordStore::summaries()`, newest first.
    const QList<SavedSummary>& entries() const { return entries_; }
    const QList<Lesson>& lessons() const { return store_->lessons(); }
    /// The text an entry's sheet summarises, from its lessons' captions as their files hold
    /// them (see `SavedSummary::transcript`).
    QString transcript(const SavedSummary& entry) const;
    const QString& saveError() const { return store_->summaryError(); }
    FollowUpStore followUpStore() const { return store_->followUpStore(); }

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    void select(const std::optional<QUuid>& id);
    /// The page came on screen: selects the newest summary when nothing is selected.
    void appear();
    /// The selected entry; none when nothing is selected or it has disappeared.
    std::optional<SavedSummary> selected() const;

    /// The subtitle name: a one-lesson summary's lesson by its current name, else the stored
    /// name ("实时翻译" in the interface language).
    QString recordingName(const SavedSummary& entry) const;
    /// The lessons behind a summary, in `lessonIDs` order; ids without a lesson are skipped.
    QList<Lesson> linkedLessons(const SavedSummary& entry) const;

    /// Renames through the record store (blank names change nothing).
    RecordResult<void> rename(const QUuid& id, const QString& name);
    /// The save operation of the sheet opened for an entry: regenerates it under its id.
    RecordResult<QUuid> regenerate(const QUuid& id, const SummaryReport& report);
    void showOriginal(const Lesson& lesson) const;

signals:
    void changed();

private:
    void reload();

    RecordStore* store_;
    ShowOriginal showOriginal_;
    QList<SavedSummary> entries_;
    bool expanded_ = false;
    std::optional<QUuid> selectedID_;
};

} // namespace parvane
