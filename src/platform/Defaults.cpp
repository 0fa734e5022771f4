#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <plist/plist.h>

namespace parvane {

namespace detail {

struct DefaultsSuite {
    QString name;
    bool standard = false;
    QString path;
    mutable std::mutex mutex;
    QVariantMap values;
    DefaultsNotifier* notifier = nullptr; // never destroyed: stores may outlive the application
};

} // namespace detail

namespace {

constexpr auto standardName = "Parvane";
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Parvane");
}

// --- property list <-> QVariant ----------------------------------------------------------------

QVariant fromPlist(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant::fromValue(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        QString value = QString::fromUtf8(text);
        free(text);
        return value;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray value(bytes, qsizetype(length));
        free(bytes);
        return value;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return QVariant::fromValue(Date{double(sec) + double(usec) / 1e6});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list.append(fromPlist(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), fromPlist(item));
            free(key);
        }
        free(iter);
        return map;
    }
    default:
        return {};
    }
}

// Returns nullptr for a value that has no property-list type.
plist_t toPlist(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime:
        return toPlist(QVariant::fromValue(Date::fromDateTime(value.toDateTime())));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_t node = toPlist(item);
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            plist_t node = toPlist(it.value());
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        if (value.metaType() == QMetaType::fromType<Date>()) {
            const double seconds = value.value<Date>().seconds;
            const double whole = std::floor(seconds);
            return plist_new_date(int32_t(whole), int32_t(std::lround((seconds - whole) * 1e6)));
        }
        return nullptr;
    }
}

// Normalises a value to the form it has after a round trip through the file, so that readers
// in this process and in a new one see the same type.
QVariant normalised(const QVariant& value) {
    plist_t node = toPlist(value);
    if (!node)
        return {};
    QVariant result = fromPlist(node);
    plist_free(node);
    return result;
}

QVariantMap readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return {};
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    QVariant value = plist_get_node_type(root) == PLIST_DICT ? fromPlist(root) : QVariant();
    plist_free(root);
    return value.toMap();
}

bool writeFile(const QString& path, const QVariantMap& values) {
    plist_t root = toPlist(values);
    if (!root)
        return false;
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    if (!bytes)
        return false;
    const QByteArray data(bytes, qsizetype(length));
    free(bytes);

    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(data) != data.size())
        return false;
    return file.commit();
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
    suite->values = readFile(suite->path);
    suite->notifier = new DefaultsNotifier();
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
    case QMetaType::Double: {
        const double number = value.toDouble();
        return std::isfinite(number) ? qint64(number) : 0;
    }
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double number = text.toDouble(&ok);
        return ok && std::isfinite(number) ? qint64(number) : 0;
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
    const QVariant stored = normalised(value);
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

DefaultsNotifier* Defaults::notifier() const {
    return suite_->notifier;
}

void Defaults::resetForTesting() {
    std::lock_guard lock(registryMutex);
    registry().clear(); // notifiers are leaked on purpose: old store objects may still emit
}

namespace {

// Whether every node below `node` has a kind the store keeps, within `depth` levels.
bool storable(plist_t node, int depth) {
    if (depth <= 0)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_STRING:
    case PLIST_DATA:
    case PLIST_DATE:
        return true;
    case PLIST_ARRAY: {
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            if (!storable(plist_array_get_item(node, i), depth - 1))
                return false;
        return true;
    }
    case PLIST_DICT: {
        bool ok = true;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!key)
                break;
            free(key);
            if (!storable(item, depth - 1)) {
                ok = false;
                break;
            }
        }
        free(iter);
        return ok;
    }
    default:
        return false;
    }
}

} // namespace

std::optional<QByteArray> PropertyList::encodeBinary(const QVariantMap& values) {
    plist_t root = toPlist(values);
    if (!root)
        return std::nullopt;
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    if (!bytes)
        return std::nullopt;
    QByteArray data(bytes, qsizetype(length));
    free(bytes);
    return data;
}

std::optional<QVariant> PropertyList::decode(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > maxFileSize)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    std::optional<QVariant> value;
    if (storable(root, 64))
        value = fromPlist(root);
    plist_free(root);
    return value;
}

} // namespace parvane
