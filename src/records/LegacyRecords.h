#pragma once

#include "records/RecordError.h"

#include <QString>
#include <QUuid>
#include <functional>

/// The lessons of the folder an earlier version of the program kept, merged into the records.
namespace parvane::LegacyRecords {

/// Merges the lessons of the folder `legacy` into the records folder `folder`: a lesson missing
/// there is copied byte for byte to `lessonPath` of its id; one present gains the captions it
/// lacks (sorted by time) and the legacy summary when it has none. The legacy folder is never
/// changed, nor is a folder merged into itself. The last failure is returned after all entries.
RecordResult<void> merge(const QString& legacy, const QString& folder,
                         const std::function<QString(const QUuid&)>& lessonPath);

} // namespace parvane::LegacyRecords
