// Parvane: live interpretation of classroom speech.
//
// Until the main window exists, the program opens the record store of the workspace that is
// used while nobody is signed in and tells what it loaded.
#include "account/AccountWorkspace.h"
#include "language/InterfaceText.h"
#include "records/RecordStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <algorithm>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parvane"));

    parvane::AccountWorkspace::activate(std::nullopt);
    const parvane::RecordStore store(parvane::RecordStore::workspaceFolder());

    const auto deleted =
        std::count_if(store.lessons().begin(), store.lessons().end(),
                      [](const parvane::Lesson& lesson) { return lesson.deletedAt.has_value(); });
    QTextStream out(stdout);
    out << parvane::L("字幕记录文件夹：{0}", store.folder()) << Qt::endl;
    out << parvane::L("课堂记录 {0} 条，其中最近删除 {1} 条", store.lessons().size(),
                      qsizetype(deleted))
        << Qt::endl;
    out << parvane::L("无法读取的课堂记录文件 {0} 个", store.unreadableLessonFiles()) << Qt::endl;
    out << parvane::L("摘要 {0} 份，无法读取的摘要文件 {1} 个", store.summaries().size(),
                      store.unreadableSummaryFiles())
        << Qt::endl;
    QTextStream err(stderr);
    if (!store.saveError().isEmpty())
        err << store.saveError() << Qt::endl;
    if (!store.summaryError().isEmpty())
        err << store.summaryError() << Qt::endl;
    return store.saveError().isEmpty() && store.summaryError().isEmpty() ? 0 : 1;
}
