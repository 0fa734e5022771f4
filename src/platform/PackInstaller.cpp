/*
 * Downloads a language pack, checks it, unpacks it and moves it into place, and also removes
 * packs. installPack works in a fresh staging folder: bytes are written and hashed as they arrive,
 * extractPackArchive runs only after the digest matches, validate sees the unpacked folder, and a
 * rename puts it at the destination. Gzip data is first expanded to a plain tar, and readTar
 * checks a member's name before writing it. Failures come back as a PackError and success as an
 * empty optional, while Staging's destructor clears what is left over.
 */
#include "platform/PackInstaller.h"

#include "platform/PackFolders.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UnfollowedRedirect.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <memory>

namespace parvane {

QString PackError::description() const {
    QString text;
    // The switch has no default, so a compiler can warn here when a Kind is added without its
    // text.
    switch (kind_) {
    case Kind::unsafeAddress:
        text = QStringLiteral("The pack address is not a secure (https) address.");
        break;
    case Kind::network:
        text = QStringLiteral("The download failed.");
        break;
    case Kind::http:
        text = QStringLiteral("The pack server answered with an error.");
        break;
    case Kind::tooLarge:
        text = QStringLiteral("The download is larger than the catalog says.");
        break;
    case Kind::checksum:
        text = QStringLiteral("The downloaded pack does not match its SHA-256 checksum.");
        break;
    case Kind::archive:
        text = QStringLiteral("The pack archive is damaged or unsafe.");
        break;
    case Kind::content:
        text = QStringLiteral("The pack does not hold a usable language model.");
        break;
    case Kind::disk:
        text = QStringLiteral("The pack could not be saved.");
        break;
    case Kind::catalog:
        text = QStringLiteral("The pack catalog cannot be read.");
        break;
    case Kind::notOffered:
        text = QStringLiteral("No pack is offered for this language.");
        break;
    case Kind::notRemovable:
        text = QStringLiteral("This language pack belongs to an installed system package.");
        break;
    }
    if (!detail_.isEmpty())
        text += QLatin1Char(' ') + detail_;
    return text;
}

bool isAllowedPackUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    // setAddress parses literal addresses and looks nothing up, so a host name other than
    // localhost is refused over http even if it resolves to this machine.
    return address.setAddress(host) && address.isLoopback();
}

namespace {

// Tar is laid out in 512-byte units: a header block, then the member's data padded to the next
// block boundary.
constexpr int block = 512;

// An octal number field of a tar header; -1 when malformed.
qint64 octal(const char* field, int length) {
    qint64 value = 0;
    int i = 0;
    while (i < length && (field[i] == ' ' || field[i] == '\0'))
        ++i;
    // A field of only spaces and nulls counts as 0, not as malformed.
    if (i == length)
        return 0;
    for (; i < length && field[i] != ' ' && field[i] != '\0'; ++i) {
        if (field[i] < '0' || field[i] > '7')
            return -1;
        // "0000644" gives 6 * 64 + 4 * 8 + 4 = 420. The cap of 2^40 below ends the loop long
        // before the multiplication could overflow.
        value = value * 8 + (field[i] - '0');
        if (value > (qint64(1) << 40))
            return -1;
    }
    return value;
}

QString text(const char* field, int length) {
    // A name that fills its field has no closing null, so the search for one is bounded by the
    // field's width.
    return QString::fromUtf8(field, int(qstrnlen(field, uint(length))));
}

// The sum covers all 512 header bytes, with the checksum's own eight bytes at offset 148 counted
// as spaces. A malformed stored field gives -1, which no sum can equal.
bool checksumMatches(const char* header) {
    const qint64 stored = octal(header + 148, 8);
    qint64 sum = 0;
    for (int i = 0; i < block; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return stored == sum;
}

// The value of "path" in a pax extended header, if any.
std::optional<QString> paxPath(const QByteArray& data) {
    // Each record reads "length key=value" and a newline, where the length counts the whole
    // record, its own digits included.
    int at = 0;
    while (at < data.size()) {
        const int space = data.indexOf(' ', at);
        if (space < 0)
            return std::nullopt;
        bool ok = false;
        const int length = data.mid(at, space - at).toInt(&ok);
        if (!ok || length <= 0 || at + length > data.size())
            return std::nullopt;
        // Cuts off the digits, the space and the newline. For "17 path=speech/a" plus newline, 17
        // - 2 - 2 leaves the 13 characters "path=speech/a".
        const QByteArray record = data.mid(space + 1, length - (space - at) - 2);
        if (record.startsWith("path="))
            return QString::fromUtf8(record.mid(5));
        at += length;
    }
    return std::nullopt;
}

// A member name made safe, or none when it must be refused.
std::optional<QString> memberPath(QString name) {
    if (name.startsWith(QLatin1String("./")))
        name = name.mid(2);
    // Folder members are commonly written with a closing slash, which split would turn into an
    // empty last part that isPlainName refuses.
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    // An empty string stands for the pack folder itself, as "./" does; readTar accepts it for a
    // folder member but not for a file.
    if (name.isEmpty() || name == QLatin1String("."))
        return QString();
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return std::nullopt;
    // "a/../b" and "a//b" are refused here, while "a/./b" passes with its dot kept.
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String("."))
            continue;
        if (!PackFolders::isPlainName(part))
            return std::nullopt;
    }
    return name;
}

// Unpacks a tar stream member by member until two zero blocks in a row, or the end of input after
// one. The destination must exist, because its canonical path is the root that targets are checked
// against. On an error it stops and leaves what it has written; extractPackArchive clears that
// away.
std::optional<PackError> readTar(QIODevice& input, const QString& destination) {
    const QString root = QFileInfo(destination).canonicalFilePath();
    std::optional<QString> longName;
    std::optional<QString> paxName;
    int zeroBlocks = 0;
    while (true) {
        QByteArray header = input.read(block);
        if (header.isEmpty() && zeroBlocks > 0)
            return std::nullopt; // a single end block is accepted
        if (header.size() != block)
            return PackError(PackError::Kind::archive, QStringLiteral("The archive ends early."));
        if (header.count('\0') == block) {
            if (++zeroBlocks == 2)
                return std::nullopt;
            continue;
        }
        // Only adjacent zero blocks end the archive, so a lone one between members is passed over.
        zeroBlocks = 0;
        if (!checksumMatches(header.constData()))
            return PackError(PackError::Kind::archive, QStringLiteral("A header is damaged."));
        const char type = header[156];
        const qint64 size = octal(header.constData() + 124, 12);
        if (size < 0)
            return PackError(PackError::Kind::archive, QStringLiteral("A header is damaged."));
        // Rounds up to whole blocks: 1000 bytes take (1000 + 511) / 512 * 512 = 1024, and 0 stays
        // 0.
        const qint64 padded = (size + block - 1) / block * block;

        if (type == 'L' || type == 'x') { // GNU long name / pax extended header
            // The data of these headers is held in memory whole, so its size is bounded before the
            // read.
            if (size > 65536)
                return PackError(PackError::Kind::archive, QStringLiteral("A header is too long."));
            // Reading the padding as well leaves the stream at the next header; only the first
            // size bytes are kept.
            const QByteArray data = input.read(padded).left(int(size));
            if (data.size() != size)
                return PackError(PackError::Kind::archive,
                                 QStringLiteral("The archive ends early."));
            if (type == 'L')
                longName = QString::fromUtf8(data.constData(),
                                             int(qstrnlen(data.constData(), uint(data.size()))));
            else if (auto path = paxPath(data))
                paxName = path;
            continue;
        }
        if (type == 'g') { // global pax header: nothing we use
            if (input.read(padded).size() != padded)
                return PackError(PackError::Kind::archive,
                                 QStringLiteral("The archive ends early."));
            continue;
        }

        QString name = text(header.constData(), 100);
        // The ustar format can split a long name into a prefix and a remainder, which are joined
        // again here.
        if (header.mid(257, 5) == "ustar") {
            const QString prefix = text(header.constData() + 345, 155);
            if (!prefix.isEmpty())
                name = prefix + QLatin1Char('/') + name;
        }
        // A pax path wins over a GNU long name, and either wins over the name in the header
        // itself.
        if (paxName)
            name = *paxName;
        else if (longName)
            name = *longName;
        // Both names belong to the one member that follows them; left set, they would rename later
        // members too.
        paxName.reset();
        longName.reset();

        const auto path = memberPath(name);
        if (!path)
            return PackError(
                PackError::Kind::archive,
                QStringLiteral("The member \"%1\" would leave the pack folder.").arg(name));
        // Regular files are '0', a null in old archives, or '7', and folders are '5'. Links are
        // refused because a later member could be written through one to a place outside the root.
        if (type != '0' && type != '\0' && type != '5' && type != '7')
            return PackError(
                PackError::Kind::archive,
                QStringLiteral("The member \"%1\" is a link or a special file.").arg(name));
        const QString target = root + QLatin1Char('/') + *path;
        // The name has passed as text; this checks where the path really leads once links on disk
        // are resolved.
        if (!path->isEmpty() && !PackFolders::isInside(target, root))
            return PackError(
                PackError::Kind::archive,
                QStringLiteral("The member \"%1\" would leave the pack folder.").arg(name));
        if (type == '5') {
            if (!path->isEmpty() && !QDir().mkpath(target))
                return PackError(PackError::Kind::disk, target);
            // A folder normally announces no data, but any that follows must be consumed to stay
            // aligned with the next header.
            if (size > 0 && input.read(padded).size() != padded)
                return PackError(PackError::Kind::archive,
                                 QStringLiteral("The archive ends early."));
            continue;
        }
        if (path->isEmpty())
            return PackError(PackError::Kind::archive,
                             QStringLiteral("A file member has no name."));
        // An archive may list a file without its folder, so parents are made on demand, and the
        // parent is resolved again now that it exists.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) ||
            !PackFolders::isInside(QFileInfo(target).absolutePath(), root))
            return PackError(PackError::Kind::disk, target);
        // exists follows links and answers false for a dangling one, so the link itself is tested
        // too.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            return PackError(PackError::Kind::archive,
                             QStringLiteral("The member \"%1\" appears twice.").arg(name));
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return PackError(PackError::Kind::disk, target);
        // The mode stored in the header is not used: files become readable by everyone, writable
        // by the owner and not executable.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
        qint64 left = size;
        while (left > 0) {
            // Pieces of at most 1 MiB keep a large member from being held in memory whole.
            const QByteArray chunk = input.read(std::min<qint64>(left, 1 << 20));
            if (chunk.isEmpty())
                return PackError(PackError::Kind::archive,
                                 QStringLiteral("The archive ends early."));
            if (file.write(chunk) != chunk.size())
                return PackError(PackError::Kind::disk, target);
            left -= chunk.size();
        }
        // A 1000-byte file is followed by 24 filler bytes, which are skipped here.
        if (padded > size && input.read(padded - size).size() != padded - size)
            return PackError(PackError::Kind::archive, QStringLiteral("The archive ends early."));
    }
}

} // namespace

// Tells a compressed archive by its first two bytes, not by its name. The destination must exist
// and be the caller's to lose: once the archive has been opened, any error empties it, including
// whatever was there before.
std::optional<PackError> extractPackArchive(const QString& archive, const QString& destination) {
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return PackError(PackError::Kind::disk, archive);
    // peek leaves the position at the start, so a plain tar can be read from the same open file.
    const QByteArray magic = file.peek(2);
    std::optional<PackError> error;
    if (magic.size() == 2 && uchar(magic[0]) == 0x1f && uchar(magic[1]) == 0x8b) {
        file.close();
        const QString plain = destination + QStringLiteral("/.archive.tar");
        QProcess gzip;
        gzip.setStandardOutputFile(plain);
        gzip.setStandardErrorFile(QProcess::nullDevice());
        // The "--" ends gzip's options, so an archive path that begins with a dash is still taken
        // as a file.
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QStringLiteral("--"), archive});
        // Blocks the calling thread for up to 300000 ms, five minutes. A gzip that cannot be
        // started ends up in the same failure branch.
        const bool ok = gzip.waitForFinished(300000) && gzip.exitStatus() == QProcess::NormalExit &&
                        gzip.exitCode() == 0;
        if (!ok) {
            QFile::remove(plain);
            error = PackError(PackError::Kind::archive,
                              QStringLiteral("The compressed data is damaged."));
        } else {
            QFile tar(plain);
            if (!tar.open(QIODevice::ReadOnly))
                error = PackError(PackError::Kind::disk, plain);
            else
                error = readTar(tar, destination);
            tar.close();
            // packRoot counts hidden entries, so a leftover tar would keep it from recognising a
            // single top-level folder.
            QFile::remove(plain);
        }
    } else {
        error = readTar(file, destination);
    }
    if (error) {
        // Leave nothing half unpacked behind.
        QDir dir(destination);
        for (const QString& entry :
             dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            const QString path = dir.filePath(entry);
            // A link to a folder also reports isDir; it is removed as a link, since descending
            // would delete the contents of its target.
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }
    return error;
}

namespace {

// The staging folder of one installation, removed when it goes away.
struct Staging {
    QString path;
    // The random name keeps installations that run at once apart. Only the path is chosen here;
    // the user of the object creates the folder.
    Staging()
        : path(PackFolders::staging() + QLatin1Char('/') +
               QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
    // Runs on early returns too, and when a suspended installPack is destroyed.
    ~Staging() { QDir(path).removeRecursively(); }
};

// The pack folder inside an unpacked archive: its root, or its single top-level folder.
QString packRoot(const QString& unpacked) {
    const QStringList entries =
        QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // An archive holding just "en-US/" yields that folder; with anything beside it, hidden entries
    // included, the unpacked folder itself is the pack.
    if (entries.size() == 1 && QFileInfo(unpacked + QLatin1Char('/') + entries[0]).isDir())
        return unpacked + QLatin1Char('/') + entries[0];
    return unpacked;
}

} // namespace

// network is held by reference and must outlive the task, while the other arguments are kept in
// the coroutine's frame. validate returns a problem text to refuse the pack or none to accept it,
// and either callback may be empty.
QCoro::Task<std::optional<PackError>>
installPack(QNetworkAccessManager& network, PackSource source, QString destination,
            std::function<std::optional<QString>(const QString& folder)> validate,
            std::function<void(double)> progress) {
    if (!isAllowedPackUrl(source.url))
        co_return PackError(PackError::Kind::unsafeAddress, source.url.toDisplayString());
    // Declared before the file, so the file is closed before its folder is deleted.
    Staging staging;
    if (!QDir().mkpath(staging.path) || !QDir().mkpath(staging.path + QStringLiteral("/unpacked")))
        co_return PackError(PackError::Kind::disk, staging.path);
    const QString download = staging.path + QStringLiteral("/download");
    QFile file(download);
    // A new file only: nothing that stands there already (a link) is written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return PackError(PackError::Kind::disk, download);

    QNetworkRequest request(source.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Limits the time without any data moving to 60 seconds, not the length of the whole download.
    request.setTransferTimeout(60000);
    // Replies are deleted through the event loop: Qt may still refer to them from its own code.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network.get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // Declared after the reply, so it is destroyed first and its connections go with it; the
    // lambda that refers to announced cannot run once this frame is gone.
    auto wakeup = std::make_unique<SpeechWakeup>();
    SpeechWakeup* wake = wakeup.get();
    // Only scales the progress; the limit on received bytes rests on source.size alone.
    qint64 announced = source.size;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, wake, [wake] { wake->wake(); });
    QObject::connect(reply.get(), &QNetworkReply::finished, wake, [wake] { wake->wake(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, wake,
                     [&announced, wake](qint64, qint64 total) {
                         if (announced <= 0 && total > 0)
                             announced = total;
                         wake->wake();
                     });

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    if (progress)
        progress(0);
    // Reads before testing for the end, so bytes that arrive together with the finished signal are
    // still taken.
    while (true) {
        const QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty()) {
            received += chunk.size();
            // A negative size turns the limit off, while a size of 0 refuses the first byte.
            if (source.size >= 0 && received > source.size) {
                reply->abort();
                co_return PackError(PackError::Kind::tooLarge);
            }
            hash.addData(chunk);
            if (file.write(chunk) != chunk.size()) {
                reply->abort();
                co_return PackError(PackError::Kind::disk, download);
            }
            // The download fills the first 95 percent, so half of the bytes reports 0.475; the
            // rest is left for unpacking and moving. min holds the value at 0.95 when more arrives
            // than was announced.
            if (progress && announced > 0)
                progress(0.95 * std::min(1.0, double(received) / double(announced)));
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        co_await wake->wait();
    }
    // Closing flushes buffered bytes, which extraction needs because it opens the file again by
    // its path.
    file.close();
    if (reply->error() != QNetworkReply::NoError) {
        // A redirect Qt would not follow (to a file, to data in the address) is refused.
        if (const std::optional<QUrl> target = unfollowedRedirect(*reply);
            target && !isAllowedPackUrl(*target))
            co_return PackError(PackError::Kind::unsafeAddress);
        // Without any HTTP answer the attribute is invalid and reads as 0, so the failure is
        // reported as a network error.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 400)
            co_return PackError(PackError::Kind::http, QStringLiteral("HTTP %1").arg(status));
        co_return PackError(PackError::Kind::network, reply->errorString());
    }
    // toHex writes lower case, so the expected digest is lowered to match and may be given in
    // either case.
    if (hash.result().toHex() != source.sha256.toLower())
        co_return PackError(PackError::Kind::checksum);

    const QString unpacked = staging.path + QStringLiteral("/unpacked");
    if (auto error = extractPackArchive(download, unpacked))
        co_return error;
    QFile::remove(download);
    const QString pack = packRoot(unpacked);
    if (validate)
        if (auto problem = validate(pack))
            co_return PackError(PackError::Kind::content, *problem);

    // Into place: the old copy is moved aside first and removed only once the new one is in.
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
        co_return PackError(PackError::Kind::disk, destination);
    const QString aside = staging.path + QStringLiteral("/previous");
    const bool hadPrevious = QFileInfo::exists(destination);
    if (hadPrevious && !QDir().rename(destination, aside))
        co_return PackError(PackError::Kind::disk, destination);
    if (!QDir().rename(pack, destination)) {
        // The old copy now lies in the staging folder and would be deleted with it if it were not
        // moved back.
        if (hadPrevious)
            QDir().rename(aside, destination);
        co_return PackError(PackError::Kind::disk, destination);
    }
    if (progress)
        progress(1.0);
    co_return std::nullopt;
}

// A folder that does not exist counts as already removed. The pack is renamed away first, so it
// leaves its place in one step rather than standing there half deleted.
std::optional<PackError> removePack(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    Staging staging;
    if (!QDir().mkpath(staging.path) ||
        !QDir().rename(folder, staging.path + QStringLiteral("/removed")))
        return PackError(PackError::Kind::disk, folder);
    return std::nullopt; // the staging folder, with the pack, goes when `staging` does
}

} // namespace parvane
