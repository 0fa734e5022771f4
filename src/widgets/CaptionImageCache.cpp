#include "widgets/CaptionImageCache.h"

#include "platform/DataFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImageReader>
#include <list>

namespace parvane::CaptionImageCache {
namespace {

// Far above any picture shown beside a caption; a file past it is not read.
constexpr qint64 maximumFileSize = qint64(64) * 1024 * 1024;

struct Entry {
    QString key;
    QImage image;
    qint64 cost = 0;
};

/// Least recently used first. A handful of entries: a list with an index is plenty.
class Cache {
public:
    std::optional<QImage> find(const QString& key) {
        const auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        entries_.splice(entries_.end(), entries_, found.value());
        return found.value()->image;
    }

    void insert(const QString& key, const QImage& image, qint64 cost) {
        remove(key);
        entries_.push_back(Entry{key, image, cost});
        index_[key] = std::prev(entries_.end());
        total_ += cost;
        // Over the count: the least recently used entry goes. Over the cost: the least
        // recently used avatar goes (dropping a costless file image would not help).
        while (int(entries_.size()) > countLimit)
            remove(entries_.front().key);
        for (auto it = entries_.begin(); total_ > costLimit && it != entries_.end();) {
            const auto next = std::next(it);
            if (it->cost > 0)
                remove(it->key);
            it = next;
        }
    }

    void remove(const QString& key) {
        const auto found = index_.find(key);
        if (found == index_.end())
            return;
        total_ -= found.value()->cost;
        entries_.erase(found.value());
        index_.erase(found);
    }

    int count() const { return int(entries_.size()); }
    qint64 cost() const { return total_; }
    bool contains(const QString& key) const { return index_.contains(key); }
    void clear() {
        entries_.clear();
        index_.clear();
        total_ = 0;
    }

private:
    std::list<Entry> entries_;
    QHash<QString, std::list<Entry>::iterator> index_;
    qint64 total_ = 0;
};

Cache& cache() {
    static Cache* shared = new Cache; // lives for the whole process
    return *shared;
}

} // namespace

std::optional<QImage> avatar(const std::optional<QString>& base64) {
    if (!base64)
        return std::nullopt;
    if (std::optional<QImage> hit = cache().find(*base64))
        return hit;
    const auto decoded =
        QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters beyond Latin-1 into '?', which the strict decoder refuses.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(decoded.decoded) || image.isNull())
        return std::nullopt;
    cache().insert(*base64, image, decoded.decoded.size());
    return image;
}

std::optional<QImage> file(const QString& path) {
    if (std::optional<QImage> hit = cache().find(path))
        return hit;
    // The bytes come through the one reader of files a user can place (a regular file only,
    // opened without blocking, within a bound), and are decoded from memory.
    const Result<QByteArray, DataFile::Failure> bytes = DataFile::read(path, maximumFileSize);
    if (!bytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    cache().insert(path, image, 0);
    return image;
}

int cachedCount() {
    return cache().count();
}

qint64 cachedCost() {
    return cache().cost();
}

bool contains(const QString& key) {
    return cache().contains(key);
}

void clearForTesting() {
    cache().clear();
}

} // namespace parvane::CaptionImageCache
