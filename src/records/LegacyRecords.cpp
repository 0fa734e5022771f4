/*
 * Carries the lessons of one folder's JSON files into another, either as a raw copy or by adding
 * what the target file lacks. Each file is handled on its own: a failure is noted and the loop
 * goes on, so one bad file does not hold up the rest. Target files are only added to, and a lesson
 * that already holds everything is not rewritten, so the merge can be repeated.
 */
#include "records/LegacyRecords.h"

#include "records/Lesson.h"
#include "records/RecordFiles.h"

#include <QSet>
#include <algorithm>

namespace parvane::LegacyRecords {

RecordResult<void> merge(const QString& legacy, const QString& folder,
                         const std::function<QString(const QUuid&)>& lessonPath) {
    if (!RecordFiles::exists(legacy))
        return {};
    if (RecordFiles::resolved(legacy) == RecordFiles::resolved(folder))
        return {};
    auto listed = RecordFiles::list(legacy);
    if (!listed)
        return listed.error();

    std::optional<RecordError> lastError;
    for (const QString& name : listed.value()) {
        if (RecordFiles::extension(name) != QLatin1String("json"))
            continue;
        const QString path = legacy + QLatin1Char('/') + name;
        const auto bytes = RecordFiles::read(path);
        if (!bytes) {
            lastError = bytes.error();
            continue;
        }
        const std::optional<Lesson> old = Lesson::decode(bytes.value());
        if (!old) {
            lastError = RecordError::corruptFile(path);
            continue;
        }
        const QString target = lessonPath(old->id);
        if (!RecordFiles::exists(target)) {
            // The bytes go over as they were read, not encoded again; decoding served only to
            // check the text and find the id.
            if (const auto copied = RecordFiles::writeAtomically(target, bytes.value()); !copied)
                lastError = copied.error();
            continue;
        }
        const auto targetBytes = RecordFiles::read(target);
        if (!targetBytes) {
            lastError = targetBytes.error();
            continue;
        }
        std::optional<Lesson> current = Lesson::decode(targetBytes.value());
        if (!current) {
            lastError = RecordError::corruptFile(target);
            continue;
        }
        // The target path holds a lesson of another id: its file is left alone, and this is not
        // reported as an error.
        if (current->id != old->id)
            continue;

        // Captions are matched by id alone, so one present on both sides keeps the target's text
        // and times.
        QSet<QUuid> present;
        for (const Caption& caption : current->captions)
            present.insert(caption.id);
        QList<Caption> missing;
        for (const Caption& caption : old->captions)
            if (!present.contains(caption.id))
                missing.append(caption);
        const bool addSummary = !current->summary && old->summary;
        if (missing.isEmpty() && !addSummary)
            continue;

        current->captions.append(missing);
        // The sort must be stable: at equal times the target's captions stay before the appended
        // ones. Target times 1, 3 and legacy times 2, 3 give 1, 2, 3 (target), 3 (legacy).
        std::stable_sort(current->captions.begin(), current->captions.end(),
                         [](const Caption& a, const Caption& b) { return a.time < b.time; });
        if (addSummary)
            current->summary = old->summary;
        if (const auto written = RecordFiles::writeAtomically(target, current->encode()); !written)
            lastError = written.error();
    }
    if (lastError)
        return *lastError;
    return {};
}

} // namespace parvane::LegacyRecords
