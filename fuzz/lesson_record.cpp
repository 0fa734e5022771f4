// A lesson file and a caption object, through the direct reader and the document decoder.
#include "records/Lesson.h"
#include "records/LessonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto lesson = parvane::LessonReader::lesson(bytes))
        (void)lesson->encode();
    (void)parvane::LessonReader::caption(bytes);
    (void)parvane::Lesson::decode(bytes);
    return 0;
}
