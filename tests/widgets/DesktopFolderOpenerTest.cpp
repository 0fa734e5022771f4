// The desktop folder opener: a folder goes to the desktop services as a local-file address; a
// missing folder, or a desktop that refuses, is reported as a failure.
#include "widgets/DesktopFolderOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Stands for the desktop: receives what QDesktopServices is asked to open.
class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> asked;
public slots:
    void open(const QUrl& url) { asked.append(url); }
};

TEST(DesktopFolderOpener, HandsAnExistingFolderToTheDesktopAndRefusesAnythingElse) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("字幕记录"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = root.filePath(QStringLiteral("notes.txt"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    DesktopStandIn desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    struct Case {
        const char* name;
        QString path;
        bool opened;
    };
    const Case cases[] = {
        {"a folder", folder, true},
        {"a missing folder", root.filePath(QStringLiteral("gone")), false},
        {"a file, not a folder", file, false},
        {"no path", QString(), false},
    };
    DesktopFolderOpener opener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.asked.clear();
        EXPECT_EQ(opener.open(c.path), c.opened);
        if (c.opened)
            EXPECT_EQ(desktop.asked, QList<QUrl>{QUrl::fromLocalFile(c.path)});
        else
            EXPECT_TRUE(desktop.asked.isEmpty());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // The offscreen platform has no file manager: the desktop refuses, and so does the opener.
    EXPECT_FALSE(opener.open(folder));
}

} // namespace
} // namespace parvane

#include "DesktopFolderOpenerTest.moc"
