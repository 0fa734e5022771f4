#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace parvane {

namespace detail {
struct DefaultsSuite;
}

/// Emits `changed` for every write to one suite, whichever store object wrote it. Lives as
/// long as the process; connections made to it follow Qt's usual thread rules (a receiver on
/// the main thread is called there).
class DefaultsNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed(const QString& key);
};

/// A typed preference store: one binary property-list file per suite under
/// "$XDG_CONFIG_HOME/Parvane/". Every store object of a suite shares one set of values, so a
/// value written through one object is seen, with its type, by all others at once; the file is
/// rewritten atomically after each change, so a new process reads what was written.
///
/// Types kept: string (QString), integer (qint64), real (double), boolean (bool), data
/// (QByteArray), array (QVariantList), dictionary (QVariantMap) and date (Date). Reads never
/// fail: a missing key gives the type's empty value, and the numeric readers convert between
/// numbers, booleans and numeric strings the way a preference reader is expected to. A file
/// that cannot be read is moved aside (see `setAsideFile`), never trusted, never a crash.
/// All members may be called from any thread.
class Defaults {
public:
    /// The store used while no account is active.
    static Defaults standard();
    /// The named suite, or none when the name cannot be a file name ("", ".", "..", a name
    /// containing "/", or the standard store's own name).
    static std::optional<Defaults> suite(const QString& name);

    QString suiteName() const;
    bool isStandard() const;
    /// Where the suite's values are stored.
    QString filePath() const;

    bool contains(const QString& key) const;
    /// The stored value as it was stored; invalid when absent. Dates come back as Date.
    QVariant object(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    qint64 integer(const QString& key) const;
    double real(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    QVariantList array(const QString& key) const;
    QVariantMap dictionary(const QString& key) const;
    std::optional<Date> date(const QString& key) const;

    /// Stores a value; QString, integer types, double/float, bool, QByteArray, QVariantList,
    /// QVariantMap, Date and QDateTime are accepted (an invalid QVariant removes the key).
    /// Returns false when the value has no stored type or the file could not be written; the
    /// new value is kept in memory either way, as a preference store does.
    bool set(const QString& key, const QVariant& value);
    bool setString(const QString& key, const QString& value) { return set(key, value); }
    bool setInteger(const QString& key, qint64 value) {
        return set(key, QVariant::fromValue(value));
    }
    bool setReal(const QString& key, double value) { return set(key, value); }
    bool setBoolean(const QString& key, bool value) { return set(key, value); }
    bool setData(const QString& key, const QByteArray& value) { return set(key, value); }
    bool setDate(const QString& key, Date value) { return set(key, QVariant::fromValue(value)); }
    bool remove(const QString& key);

    QStringList keys() const;

    /// Where the suite's file was moved when it could not be read as this process first opened
    /// the suite (damaged, not a property list, or holding more than a preference file may);
    /// the suite then started from its fallbacks. None when the file read or did not exist.
    std::optional<QString> setAsideFile() const;

    /// The change signal source shared by every store object of this suite.
    DefaultsNotifier* notifier() const;

    bool operator==(const Defaults& other) const { return suite_ == other.suite_; }

    /// Forgets every suite loaded in this process, as if the process had restarted (tests).
    static void resetForTesting();

private:
    explicit Defaults(std::shared_ptr<detail::DefaultsSuite> suite) : suite_(std::move(suite)) {}
    std::shared_ptr<detail::DefaultsSuite> suite_;
};

} // namespace parvane

Q_DECLARE_METATYPE(parvane::Date)
