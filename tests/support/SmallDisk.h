#pragma once

#include <QString>
#include <QTemporaryDir>

namespace parvane::support {

/// A small file system of its own (tmpfs) mounted on a temporary folder, so a test can fill a
/// disk for real or make it read-only. Needs the right to mount (root in CI); `mounted()` says
/// whether it worked, and a test skips itself otherwise. Unmounted when destroyed.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return folder_.path(); }
    /// Fills the free space with one file, so that the next write that needs a block fails.
    void fill();
    /// Mounts the disk again read-only (true) or writable (false).
    bool setReadOnly(bool readOnly);

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

} // namespace parvane::support
