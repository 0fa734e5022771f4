#pragma once

#include "records/RecordError.h"

#include <QList>
#include <QString>

/// Reading every record of one folder at once.
namespace parvane::RecordFolder {

template <typename Record> struct Loaded {
    QList<Record> records; ///< in no particular order
    int skipped = 0;       ///< ".json" files whose record is not among `records`
};

/// The records of one folder (`Lesson` or `SavedSummary`). Files are taken in order of their
/// paths; of two files with one id, the one named after the id wins, else the first. Only a
/// failure to list the folder is an error. Any thread.
template <typename Record> RecordResult<Loaded<Record>> load(const QString& folder);

} // namespace parvane::RecordFolder
