#pragma once

#include "platform/CancellationToken.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace parvane {

class PackError;

/// The process-wide model behind the speech packs view: the speech locales that can be
/// offered, which are installed, the download progress of each pack being installed, which
/// installs are in flight, and one line of result text. A locale is given by its BCP-47 code;
/// `progress` and `busy` are keyed by that code (the pack key, `id`), `installed` by the
/// maximal identifier of the language. Lives on the main thread; nothing is stored on disk
/// except the packs themselves.
class LocalPackStore : public QObject {
    Q_OBJECT
public:
    static LocalPackStore& shared();

    const QStringList& locales() const { return locales_; }
    const QSet<QString>& installed() const { return installed_; }
    const QHash<QString, double>& progress() const { return progress_; }
    const QSet<QString>& busy() const { return busy_; }
    /// Languages (maximal identifiers) installed only by the system's packages: this
    /// application holds no copy of its own that it could remove.
    const QSet<QString>& systemInstalled() const { return systemInstalled_; }
    /// The outcome of the last download or removal, worded in the interface language of the
    /// moment it is read.
    QString note() const;
    /// Why a pack installed by the system cannot be removed here.
    static QString systemPackNote();

    /// The pack key of a locale: its BCP-47 identifier.
    static QString id(const QString& locale);
    /// The locale's name in the interface language, or its pack key when there is none.
    static QString name(const QString& locale);

    /// Reads the offered locales (sorted by name) and then refreshes `installed`. Once `cancel`
    /// fires it stops at its next step and changes nothing more.
    QCoro::Task<> load(CancellationToken cancel = {});
    /// Re-reads `installed`.
    QCoro::Task<> refresh();
    /// Downloads and installs the locale's pack; true when it counts as installed afterwards,
    /// false at once when the same pack is being installed already.
    QCoro::Task<bool> install(QString locale);
    /// Removes this application's copy of the locale's pack. A model of an installed system
    /// package stays; for a language only the system provides, the note says so.
    QCoro::Task<> remove(QString locale);

    /// Forgets every list and state, as at the start of a process (tests).
    void resetForTesting();

signals:
    /// Any field changed (the in-place updates of `busy` and `progress` always notify).
    void changed();

private:
    static std::function<QString()> failedNote(const QString& locale, const PackError& error);

    QStringList locales_;
    QSet<QString> installed_;
    QSet<QString> systemInstalled_;
    QHash<QString, double> progress_;
    QSet<QString> busy_;
    std::function<QString()> note_;
};

} // namespace parvane
