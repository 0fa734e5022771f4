// Files captions into one lesson of a records folder as the caption intake does, one every
// millisecond, until it is killed; prints "filed N" after the N-th caption's filing returned.
// Started again on the same folder it continues the lesson with the next number.
//
//   journal-filer <folder> <lesson id>
#include "records/RecordStore.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>

using namespace parvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    RecordStore store(QString::fromLocal8Bit(argv[1]), std::nullopt);
    const QUuid id = QUuid::fromString(QString::fromLatin1(argv[2]));
    Lesson lesson;
    if (auto stored = store.readLesson(id)) {
        lesson = stored.value();
    } else {
        lesson.id = id;
        lesson.date = Date{800000000};
        lesson.name = QStringLiteral("Killed");
        lesson.direction = QStringLiteral("英式英语 → 简体中文");
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qsizetype n = lesson.captions.size();
        Caption caption;
        caption.id = QUuid::createUuid();
        caption.time = Date{800000000.0 + double(n)};
        caption.original =
            QStringLiteral("caption %1 of a lesson that is killed while it is filed").arg(n);
        caption.translation = QStringLiteral("第%1句").arg(n);
        lesson.captions.append(caption);
        if (!store.fileCaption(lesson, caption))
            QCoreApplication::exit(1);
        std::printf("filed %lld\n", qint64(n));
        std::fflush(stdout);
    });
    tick.start(1);
    return app.exec();
}
