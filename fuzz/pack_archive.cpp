// A pack archive (tar, as it is after decompression), unpacked into a fresh folder each time.
// Input that starts like gzip is changed by one byte, so no child process is started.
#include "platform/PackInstaller.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString archive = folder.path() + QStringLiteral("/pack.tar");
    const QString destination = folder.path() + QStringLiteral("/unpacked");
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b)
        bytes[0] = 0;
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    QDir(destination).removeRecursively();
    QDir().mkpath(destination);
    (void)parvane::extractPackArchive(archive, destination);
    QDir(destination).removeRecursively();
    return 0;
}
