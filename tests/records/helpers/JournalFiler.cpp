// Files captions into one lesson of a records folder as the caption intake does, one every
// millisecond; prints "filed N" after the N-th caption's filing returned. Started again on the
// same folder it continues the lesson with the next number.
//
//   journal-filer <folder> <lesson id>
//       files until it is killed
//   journal-filer <folder> <lesson id> <count> <reload every>
//       files until the lesson holds <count> captions, loading the folder again after every
//       <reload every> of them (alternately on the store's turn and on its worker), then stops
//       as a session does (the journal compacted) and exits
//   journal-filer <folder> --reload <times>
//       only loads the folder, <times> times (alternately both ways), as a second program's
//       history page does while another one records
#include "records/RecordStore.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cstdio>

using namespace parvane;

namespace {

int reloadOnly(RecordStore& store, int times) {
    int done = 0;
    QObject::connect(&store, &RecordStore::reloaded, [&] {
        if (++done < times)
            store.reloadInBackground();
        else
            QCoreApplication::quit();
    });
    // Every other load on the store's own turn, the rest on its worker.
    QTimer::singleShot(0, [&] {
        store.reload();
        store.reloadInBackground();
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    RecordStore store(QString::fromLocal8Bit(argv[1]), std::nullopt);
    if (QByteArray(argv[2]) == "--reload")
        return argc < 4 ? 2 : reloadOnly(store, QByteArray(argv[3]).toInt());
    const QUuid id = QUuid::fromString(QString::fromLatin1(argv[2]));
    const qint64 count = argc >= 5 ? QByteArray(argv[3]).toLongLong() : -1;
    const int reloadEvery = argc >= 5 ? std::max(1, QByteArray(argv[4]).toInt()) : 0;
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
    int reloads = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qsizetype n = lesson.captions.size();
        if (count >= 0 && n >= count) {
            tick.stop();
            store.compactJournals();
            std::printf("done %lld\n", qint64(n));
            std::fflush(stdout);
            // A stop that could not write everything is a failure of this run.
            QCoreApplication::exit(store.waiting() ? 1 : 0);
            return;
        }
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
        if (reloadEvery > 0 && (n + 1) % reloadEvery == 0) {
            if (++reloads % 2 == 0)
                store.reload();
            else
                store.reloadInBackground();
        }
    });
    tick.start(1);
    return app.exec();
}
