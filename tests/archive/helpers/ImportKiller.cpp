// Imports an account archive as the data transfer sheet does and kills itself with SIGKILL at
// one of the import's disk steps, or opens the account's workspace as a start does.
//
//   import-killer import <account id> <archive> <step> before|during
//   import-killer recover <account id>
//
// Steps are counted from 0 over every copy, file write, rename and preference replacement.
// "before" kills just before the step; "during" takes the step (a preference replacement only
// half, the copy whole) and kills right after it. Before each step it prints
// "step <n> <what> <path>"; an import that ends prints "imported" or "failed".
#include "account/LocalAccountArchive.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

using namespace parvane;

namespace {

int killAt = -1;
bool during = false;
int step = 0;

/// Announces the next step and kills the process before it when it is the chosen one; true
/// when the step is to be killed right after it is taken.
bool reached(const char* what, const QString& path) {
    std::printf("step %d %s %s\n", step, what, qPrintable(path));
    std::fflush(stdout);
    const bool chosen = step++ == killAt;
    if (chosen && !during)
        ::raise(SIGKILL);
    return chosen;
}

[[noreturn]] void killNow() {
    ::raise(SIGKILL);
    std::abort();
}

/// Takes one step, killing the process before or right after it when it is the chosen one.
template <typename Step> auto take(const char* what, const QString& path, const Step& step) {
    const bool kill = reached(what, path);
    auto result = step();
    if (kill)
        killNow();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    AccountWorkspace::activate(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("recover")) {
        LocalAccountArchive::recoverImports();
        return 0;
    }
    if (mode != QLatin1String("import") || argc < 6)
        return 2;
    killAt = QString::fromLocal8Bit(argv[4]).toInt();
    during = QString::fromLocal8Bit(argv[5]) == QLatin1String("during");

    const ArchiveDisk real = ArchiveDisk::real();
    ArchiveDisk disk = real;
    disk.copyTree = [&](const QString& from, const QString& to) {
        return take("copy", to, [&] { return real.copyTree(from, to); });
    };
    disk.writeFile = [&](const QString& path, const QByteArray& bytes) {
        return take("write", path, [&] { return real.writeFile(path, bytes); });
    };
    disk.rename = [&](const QString& from, const QString& to) {
        return take("rename", from, [&] { return real.rename(from, to); });
    };
    disk.replacePreferences = [&](Defaults& store, const QVariantMap& values) {
        if (reached("preferences", store.filePath())) {
            // Half the work: every archived key gone, the first of the new values written.
            for (const QString& key : Preferences::archivedKeys())
                store.remove(key);
            if (!values.isEmpty())
                store.set(values.firstKey(), values.first());
            killNow();
        }
        return real.replacePreferences(store, values);
    };
    const auto imported = LocalAccountArchive::importFile(QString::fromLocal8Bit(argv[3]), disk);
    std::printf(imported ? "imported\n" : "failed\n");
    return imported ? 0 : 1;
}
