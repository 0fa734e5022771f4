#pragma once

#include "records/Caption.h"
#include "records/Lesson.h"

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <malloc.h>

namespace parvane::bench {

constexpr int captionsPerLesson = 300;

/// The most lessons a benchmark's records folder holds (about 5 GB of lesson files).
constexpr int mostLessons = 50000;

/// The number of lessons of the records folder: PARVANE_BENCH_LESSONS (1 … 50,000), else
/// `fallback`.
inline int lessonCount(int fallback = 1000) {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("PARVANE_BENCH_LESSONS", &ok);
    return ok ? std::clamp(asked, 1, mostLessons) : fallback;
}

/// The bytes the program's heap holds now (small blocks and mapped ones), in MiB.
inline double heapMiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// One lesson as the intake writes it: English sentences with their Chinese translation, both
// times, the source, the engine and both language codes on every caption.
inline Lesson makeLesson(int index, int captions = captionsPerLesson) {
    Lesson lesson = Lesson::make(QStringLiteral("Biology %1").arg(index),
                                 QStringLiteral("英式英语 → 简体中文"));
    lesson.date = Date{790000000.0 + index * 3600.123};
    lesson.sourceLanguage = QStringLiteral("en-GB");
    lesson.targetLanguage = QStringLiteral("zh-Hans-CN");
    for (int i = 0; i < captions; ++i) {
        Caption caption = Caption::make(
            QStringLiteral("Sentence %1 of the lesson: plants turn light, water and carbon "
                           "dioxide into sugar.")
                .arg(i),
            QStringLiteral("本课第%1句：植物把光、水和二氧化碳变成糖。").arg(i));
        caption.time = lesson.date.addingSeconds(i * 9.377);
        caption.endTime = caption.time.addingSeconds(4.25);
        caption.source = i % 2 ? CaptionSource::microphone : CaptionSource::playback;
        caption.engine = QStringLiteral("local");
        caption.sourceLanguage = QStringLiteral("en-GB");
        caption.targetLanguage = QStringLiteral("zh-Hans-CN");
        lesson.captions.append(std::move(caption));
    }
    return lesson;
}

/// Writes `lesson` as its record file into `folder` directly (no atomic replacement, no sync:
/// a folder of thousands of lessons is written in seconds); the bytes written, -1 on failure.
inline qint64 putLesson(const QString& folder, const Lesson& lesson) {
    QFile file(folder + QLatin1Char('/') + Lesson::fileName(lesson.id));
    const QByteArray encoded = lesson.encode();
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size())
        return -1;
    return encoded.size();
}

} // namespace parvane::bench
