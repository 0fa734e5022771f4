#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace parvane::support {

/// Points PARVANE_RESOURCE_DIR at a fresh folder for the life of the object, so a test can put
/// its own resource files in front of the bundled ones, and calls `forget` (the loader's
/// test hook) when it starts and ends, so each test reads its own files.
class ResourceOverride {
public:
    explicit ResourceOverride(std::function<void()> forget) : forget_(std::move(forget)) {
        // Without its folder (a full disk) the path is empty: the test stops rather than put
        // its files at the root and read the bundled ones.
        if (!dir_.isValid()) {
            std::fprintf(stderr, "ResourceOverride: no temporary folder can be made (%s)\n",
                         qPrintable(dir_.errorString()));
            std::abort();
        }
        const char* previous = std::getenv("PARVANE_RESOURCE_DIR");
        hadPrevious_ = previous != nullptr;
        if (previous)
            previous_ = QByteArray(previous);
        qputenv("PARVANE_RESOURCE_DIR", dir_.path().toUtf8());
        forget_();
    }
    ~ResourceOverride() {
        if (hadPrevious_)
            qputenv("PARVANE_RESOURCE_DIR", previous_);
        else
            qunsetenv("PARVANE_RESOURCE_DIR");
        forget_();
    }
    ResourceOverride(const ResourceOverride&) = delete;
    ResourceOverride& operator=(const ResourceOverride&) = delete;

    QString path() const { return dir_.path(); }

    /// Writes (or replaces) one resource file.
    bool write(const QString& fileName, const QByteArray& bytes) const {
        QFile file(dir_.path() + QLatin1Char('/') + fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir dir_;
    std::function<void()> forget_;
    bool hadPrevious_ = false;
    QByteArray previous_;
};

} // namespace parvane::support
