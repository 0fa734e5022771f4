#pragma once

#include "records/Caption.h"
#include "records/Lesson.h"

#include <QByteArray>
#include <QList>
#include <utility>
#include <vector>

namespace parvane {

/// Encodes lessons exactly as `Lesson::encode` does, keeping the text it made last: a caption
/// that equals the caption at the same place of that text (dates compared bit for bit) is
/// copied from it instead of being written again. The caption intake rewrites a lesson's file
/// for every caption it accepts, each time with one caption more or one revised, so most of
/// each rewrite becomes a copy. Captions inserted, revised or removed in between only cost
/// their own writing; another lesson simply writes everything.
///
/// Keeps one text and the captions it was made from (sharing their data with the caller's
/// lesson). Not thread-safe.
class LessonEncoder {
public:
    QByteArray encode(const Lesson& lesson);

private:
    QList<Caption> captions_;                            ///< of the text made last
    QByteArray text_;                                    ///< the text made last
    std::vector<std::pair<qsizetype, qsizetype>> spans_; ///< each caption's object in `text_`
};

} // namespace parvane
