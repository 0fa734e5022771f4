#pragma once

#include "records/Caption.h"

#include <QList>

namespace parvane {

/// Where a caption filed into a lesson goes among the captions a view already holds.
namespace CaptionPlacement {

/// Takes one filed caption into `captions` (in ascending time order) as
/// `LessonJournal::apply` takes one journal record: a caption of a known id replaces it in
/// place, a new one goes after every caption of its time or earlier. The id is looked for from
/// the end (a revision is of a recent caption) and a new caption is placed by its time, so a
/// long lesson costs no index of all its captions; a caption at the end is appended.
void place(QList<Caption>& captions, const Caption& caption);
/// Inserts a new caption into `captions` (in ascending time order) after every caption of its
/// time or earlier; one at the end is appended.
void insertByTime(QList<Caption>& captions, const Caption& caption);

} // namespace CaptionPlacement

} // namespace parvane
