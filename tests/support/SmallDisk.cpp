/*
 * Mounts a tmpfs of a fixed size on a temporary folder, then fills or remounts it on request. The
 * destructor body unmounts before `folder_` is destroyed, so the folder's own removal finds a
 * plain directory.
 */
#include "support/SmallDisk.h"

#include <QByteArray>
#include <QFile>
#include <sys/mount.h>

namespace parvane::support {

SmallDisk::SmallDisk(qint64 bytes) {
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ = folder_.isValid() && ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs",
                                            0, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    // A detaching unmount works even while a file on the disk is open, where a plain one would
    // fail as busy.
    if (mounted_)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() {
    // Unbuffered, so each block goes straight to the file system and the loop sees the failed
    // write that ends it.
    QFile filler(path() + QStringLiteral("/.filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) > 0) {
    }
}

// Passes no options, so the size stays as mounted. Turning read-only fails while a file on the
// disk is open for writing.
bool SmallDisk::setReadOnly(bool readOnly) {
    return mounted_ && ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs",
                               MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
}

} // namespace parvane::support
