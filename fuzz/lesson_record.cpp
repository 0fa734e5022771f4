// A lesson file and a caption object, through the direct reader and the document decoder; the
// outline read refuses exactly what the full read refuses and agrees with its outline.
#include "records/Lesson.h"
#include "records/LessonReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto lesson = parvane::LessonReader::lesson(bytes);
    if (lesson)
        (void)lesson->encode();
    (void)parvane::LessonReader::caption(bytes);
    (void)parvane::Lesson::decode(bytes);
    const auto outlined = parvane::LessonReader::outline(bytes);
    if (lesson.has_value() != outlined.has_value())
        std::abort();
    if (lesson) {
        const parvane::Lesson expected = lesson->outlined();
        if (outlined->id != expected.id || outlined->date != expected.date ||
            outlined->name != expected.name || outlined->direction != expected.direction ||
            outlined->deletedAt != expected.deletedAt || outlined->summary != expected.summary ||
            outlined->sourceLanguage != expected.sourceLanguage ||
            outlined->targetLanguage != expected.targetLanguage ||
            !(outlined->captionOutline() == expected.captionOutline()))
            std::abort();
    }
    return 0;
}
