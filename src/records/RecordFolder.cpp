/*
 * Turns a folder's listing into decoded records. Names become full paths, the paths are sorted,
 * and each ".json" file is read, decoded and offered to a OnePerId collector, which yields the
 * final list.
 */
#include "records/RecordFolder.h"

#include "platform/Date.h"
#include "records/Lesson.h"
#include "records/OnePerId.h"
#include "records/RecordFiles.h"
#include "records/RecordJson.h"
#include "records/SavedSummary.h"

#include <algorithm>

namespace parvane::RecordFolder {

template <typename Record> RecordResult<Loaded<Record>> load(const QString& folder) {
    auto listed = RecordFiles::list(folder);
    if (!listed)
        return listed.error();
    QStringList paths;
    for (const QString& name : listed.value())
        paths.append(folder + QLatin1Char('/') + name);
    std::stable_sort(paths.begin(), paths.end(), RecordFiles::pathLess);

    OnePerId<Record> kept;
    int skipped = 0;
    for (const QString& path : paths) {
        // The + 1 steps over the joining slash: for folder "/a/b" and path "/a/b/x.json", mid(5)
        // gives "x.json".
        const QString name = path.mid(folder.size() + 1);
        if (RecordFiles::extension(name).toLower() != QLatin1String("json"))
            continue;
        const auto bytes = RecordFiles::read(path);
        if (!bytes) {
            ++skipped;
            continue;
        }
        std::optional<Record> record = Record::decode(bytes.value());
        if (!record) {
            ++skipped;
            continue;
        }
        if (!kept.add(std::move(*record), name))
            ++skipped;
    }
    Loaded<Record> result;
    result.records = kept.take();
    result.skipped = skipped;
    return result;
}

// The template's body is visible only in this source file, so a further record type needs its own
// instantiation here or its callers fail to link.
template RecordResult<Loaded<Lesson>> load<Lesson>(const QString&);
template RecordResult<Loaded<SavedSummary>> load<SavedSummary>(const QString&);

} // namespace parvane::RecordFolder
