#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace parvane {

/// The records of a folder's files as a list holds them, one per id, in the order their files
/// were taken: of two files holding one id, the one named after the id ("<ID>.json") stands,
/// else the first; its place is the first one's.
template <typename Record> class OnePerId {
public:
    void reserve(qsizetype count) {
        kept_.reserve(count);
        positions_.reserve(count);
    }

    /// Takes `record`, read from the file `name`; false when its id came before (a second file
    /// of one id, which the caller counts as passed over).
    bool add(Record&& record, const QString& name) {
        const bool canonical = name == uuidString(record.id) + QStringLiteral(".json");
        if (const auto found = positions_.constFind(record.id); found != positions_.constEnd()) {
            Kept& earlier = kept_[*found];
            if (!earlier.canonical && canonical)
                earlier = Kept{std::move(record), canonical};
            return false;
        }
        positions_.insert(record.id, kept_.size());
        kept_.append(Kept{std::move(record), canonical});
        return true;
    }

    /// The records kept, in order; empties this.
    QList<Record> take() {
        QList<Record> records;
        records.reserve(kept_.size());
        for (Kept& entry : kept_)
            records.append(std::move(entry.record));
        kept_.clear();
        positions_.clear();
        return records;
    }

private:
    struct Kept {
        Record record;
        bool canonical;
    };
    QList<Kept> kept_;
    QHash<QUuid, qsizetype> positions_;
};

} // namespace parvane
