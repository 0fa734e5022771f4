#include "platform/Defaults.h"

#include "platform/AtomicFile.h"
#include "platform/DataFile.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace parvane {

namespace detail {

struct DefaultsSuite {
    QString name;
    bool standard = false;
    QString path;
    mutable std::mutex mutex;
    QVariantMap values;
    std::optional<QString> setAside;      // where an unreadable file was moved at the first load
    DefaultsNotifier* notifier = nullptr; // never destroyed: stores may outlive the application
};

} // namespace detail

namespace {

constexpr auto standardName = "Parvane";

// A real's whole part as an integer; 0 for a real that has no integer value (not finite, or
// beyond the 64-bit range), as for any other value that reads as no number.
qint64 wholePart(double number) {
    if (!std::isfinite(number) || number <= -9223372036854775808.0 ||
        number >= 9223372036854775808.0)
        return 0;
    return qint64(number);
}

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Parvane");
}

// The suite's values as its file holds them: none when there is no file, the values when it
// reads, and otherwise (a file that cannot be opened, is too large, is damaged or holds more
// than a preference file may) the file is moved aside under a name of its own, so it is kept
// for the user while the suite starts from its fallbacks and the next write makes a new file.
QVariantMap readFile(const QString& path, std::optional<QString>& setAside) {
    // Opened without blocking and read with a bound, so that a device or a pipe in the file's
    // place cannot stall us; a link there is not followed (the file is only ever written as a
    // regular file, and the next write would not go through the link either).
    const Result<QByteArray, DataFile::Failure> bytes =
        DataFile::read(path, PropertyList::Limits{}.maxFileSize, DataFile::Links::refuse);
    if (!bytes && bytes.error().missing())
        return {};
    if (bytes)
        if (std::optional<QVariantMap> values = PropertyList::readBinaryDictionary(*bytes))
            return std::move(*values);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString aside =
            path + QStringLiteral(".unreadable") +
            (attempt == 1 ? QString() : QLatin1Char('-') + QString::number(attempt));
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::rename(path, aside))
            setAside = aside;
        break;
    }
    return {};
}

// Removes what an interrupted write of the suite's file left beside it: regular files named as
// the save's temporary file ("<name>.plist." and six letters or digits) that nothing has
// touched for ten minutes, so a write under way in another process is left alone.
void removeStaleSaves(const QString& path) {
    const QFileInfo file(path);
    const QDir dir = file.dir();
    const QRegularExpression temporary(QLatin1Char('^') +
                                       QRegularExpression::escape(file.fileName()) +
                                       QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-600);
    for (const QFileInfo& entry :
         dir.entryInfoList({file.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (!entry.isSymLink() && temporary.match(entry.fileName()).hasMatch() &&
            entry.lastModified() < before)
            QFile::remove(entry.filePath());
    }
}

bool writeFile(const QString& path, const QVariantMap& values) {
    const std::optional<QByteArray> encoded = PropertyList::writeBinary(values);
    if (!encoded)
        return false;
    const QByteArray& data = *encoded;

    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Owner-only, written to the end before it replaces the earlier file, never through a link.
    return AtomicFile::save(path, data, AtomicFile::ownerOnly).ok();
}

std::mutex registryMutex;
std::map<QString, std::shared_ptr<detail::DefaultsSuite>>& registry() {
    static std::map<QString, std::shared_ptr<detail::DefaultsSuite>> suites;
    return suites;
}

std::shared_ptr<detail::DefaultsSuite> openSuite(const QString& name, bool standard) {
    std::lock_guard lock(registryMutex);
    auto& suites = registry();
    if (auto it = suites.find(name); it != suites.end())
        return it->second;
    auto suite = std::make_shared<detail::DefaultsSuite>();
    suite->name = name;
    suite->standard = standard;
    suite->path = folder() + QLatin1Char('/') + name + QStringLiteral(".plist");
    removeStaleSaves(suite->path);
    suite->values = readFile(suite->path, suite->setAside);
    suite->notifier = new DefaultsNotifier();
    // Notifiers live as long as the process (store objects may outlive their suite's entry);
    // this list keeps them reachable, so a leak checker does not count them.
    static auto* const notifiers = new std::vector<DefaultsNotifier*>();
    notifiers->push_back(suite->notifier);
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        suite->notifier->moveToThread(app->thread());
    suites.emplace(name, suite);
    return suite;
}

} // namespace

Defaults Defaults::standard() {
    return Defaults(openSuite(QString::fromLatin1(standardName), true));
}

std::optional<Defaults> Defaults::suite(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name == QLatin1String(standardName))
        return std::nullopt;
    return Defaults(openSuite(name, false));
}

QString Defaults::suiteName() const {
    return suite_->name;
}
bool Defaults::isStandard() const {
    return suite_->standard;
}
QString Defaults::filePath() const {
    return suite_->path;
}

bool Defaults::contains(const QString& key) const {
    std::lock_guard lock(suite_->mutex);
    return suite_->values.contains(key);
}

QVariant Defaults::object(const QString& key) const {
    std::lock_guard lock(suite_->mutex);
    return suite_->values.value(key);
}

std::optional<QString> Defaults::string(const QString& key) const {
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return std::nullopt;
    }
}

qint64 Defaults::integer(const QString& key) const {
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
        return wholePart(value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double number = text.toDouble(&ok);
        return ok ? wholePart(number) : 0;
    }
    default:
        return 0;
    }
}

double Defaults::real(const QString& key) const {
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    default:
        return 0.0;
    }
}

bool Defaults::boolean(const QString& key) const {
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("yes") || text == QLatin1String("true"))
            return true;
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok && number != 0;
    }
    default:
        return false;
    }
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

QVariantList Defaults::array(const QString& key) const {
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap Defaults::dictionary(const QString& key) const {
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

std::optional<Date> Defaults::date(const QString& key) const {
    const QVariant value = object(key);
    if (value.metaType() == QMetaType::fromType<Date>())
        return value.value<Date>();
    return std::nullopt;
}

bool Defaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid())
        return remove(key);
    const QVariant stored = PropertyList::normalised(value);
    if (!stored.isValid())
        return false;
    bool written = false;
    {
        std::lock_guard lock(suite_->mutex);
        suite_->values.insert(key, stored);
        written = writeFile(suite_->path, suite_->values);
    }
    emit suite_->notifier->changed(key);
    return written;
}

bool Defaults::remove(const QString& key) {
    bool written = true;
    {
        std::lock_guard lock(suite_->mutex);
        if (!suite_->values.contains(key))
            return true;
        suite_->values.remove(key);
        written = writeFile(suite_->path, suite_->values);
    }
    emit suite_->notifier->changed(key);
    return written;
}

QStringList Defaults::keys() const {
    std::lock_guard lock(suite_->mutex);
    return suite_->values.keys();
}

std::optional<QString> Defaults::setAsideFile() const {
    return suite_->setAside;
}

DefaultsNotifier* Defaults::notifier() const {
    return suite_->notifier;
}

void Defaults::resetForTesting() {
    std::lock_guard lock(registryMutex);
    registry().clear(); // notifiers are leaked on purpose: old store objects may still emit
}

} // namespace parvane
