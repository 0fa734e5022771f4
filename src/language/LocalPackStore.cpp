/*
 * Keeps the state behind a list of speech packs: the locales on offer, the installed models, which
 * of those lie outside the application's own pack folder, and the progress and note of current
 * work. Loading, installing and removing all end up rereading the installed models from the
 * recognizer, except where they return early. The changed signal tells views to read the store
 * again. Progress, busy marks and folder names use the BCP-47 id, while the installed sets use the
 * maximal identifier, so a lookup must use the form that fits.
 */
#include "language/LocalPackStore.h"

#include "language/LanguageCatalog.h"
#include "language/LocalAssets.h"
#include "language/PackCatalog.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "platform/PackFolders.h"
#include "platform/SpeechModels.h"
#include "platform/SpeechRecognizer.h"
#include "workspace/InterfaceText.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace parvane {

LocalPackStore& LocalPackStore::shared() {
    static LocalPackStore* store = new LocalPackStore; // lives until the process ends
    return *store;
}

// This form is also the folder name under PackFolders::speech() and the value compared with a
// catalog entry's locale, so changing it would break both matches.
QString LocalPackStore::id(const QString& locale) {
    return Locale::bcp47Identifier(locale);
}

QString LocalPackStore::name(const QString& locale) {
    return LanguageCatalog::localeName(id(locale));
}

QCoro::Task<> LocalPackStore::load(CancellationToken cancel) {
    QStringList locales = co_await LocalAssets::supportedSpeechLocales(true, cancel);
    // A cancelled load leaves the previous list in place, because the locales it received may be
    // incomplete.
    if (cancel.isCancelled())
        co_return;
    const QString interfaceLocale = rawValue(currentInterfaceLanguage());
    const Locale::StandardOrder order(interfaceLocale);
    std::stable_sort(locales.begin(), locales.end(), [&](const QString& a, const QString& b) {
        return order.compare(name(a), name(b)) < 0;
    });
    // The comparison includes order, so a new sorting after a change of interface language also
    // notifies.
    if (locales != locales_) {
        locales_ = locales;
        emit changed();
    }
    if (cancel.isCancelled())
        co_return;
    co_await refresh();
}

QCoro::Task<> LocalPackStore::refresh() {
    QSet<QString> installed;
    QSet<QString> own;
    const QStringList locales = co_await LocalAssets::installedSpeechLocales();
    for (const QString& locale : locales) {
        const QString language = Locale::maximalIdentifier(locale);
        installed.insert(language);
        // A model counts as the application's own when a folder with its id exists in the speech
        // pack directory.
        if (QFileInfo(PackFolders::speech() + QLatin1Char('/') + id(locale)).isDir())
            own.insert(language);
    }
    // Whatever has no such folder is taken as system-installed, and remove refuses it. A language
    // with a folder here counts as own even if the system provides it too.
    const QSet<QString> system = installed - own;
    if (installed != installed_ || system != systemInstalled_) {
        installed_ = installed;
        systemInstalled_ = system;
        emit changed();
    }
}

QString LocalPackStore::note() const {
    // The note is stored as a function, not as text, so it is worded in the interface language at
    // the time of each call. An empty function means there is no note.
    return note_ ? note_() : QString();
}

QString LocalPackStore::systemPackNote() {
    return L("此语言包由系统的软件包管理器安装，只能在软件包管理器中移除。");
}

std::function<QString()> LocalPackStore::failedNote(const QString& locale, const PackError& error) {
    // Captured by value, because the function is kept in the store long after the failed call has
    // ended.
    return [locale, error] {
        return A(name(locale) + QStringLiteral(" 下载失败："),
                 name(locale) + QStringLiteral(" download failed: ")) +
               LocalAssets::describe(error);
    };
}

QCoro::Task<bool> LocalPackStore::install(QString locale) {
    const QString key = id(locale);
    if (busy_.contains(key))
        co_return false;
    // Marked before the first suspension, so a second call for the same locale on the main thread
    // finds the mark and returns without disturbing the running one.
    busy_.insert(key);
    progress_[key] = 0;
    note_ = nullptr;
    emit changed();
    QPointer<LocalPackStore> self = this;

    // The installation request: none when the model is on the computer already.
    std::optional<PackEntry> request;
    std::optional<PackError> failure;
    const QStringList present = co_await LocalAssets::installedSpeechLocales();
    // If the id is already listed, no catalog is read, both request and failure stay empty, and
    // progress goes straight to 1 below.
    if (!present.contains(key)) {
        const PackCatalogResult catalog = co_await PackCatalog::shared().packs(true);
        for (const PackEntry& entry : catalog.packs)
            if (entry.kind == PackEntry::Kind::speech && entry.locale == key) {
                request = entry;
                break;
            }
        // The catalog's own error is the better explanation when there is one; notOffered is for a
        // catalog that was read but lacks this locale.
        if (!request)
            failure = catalog.error.value_or(PackError(PackError::Kind::notOffered));
    }

    if (failure) {
        note_ = failedNote(locale, *failure);
    } else if (!request) {
        progress_[key] = 1;
    } else {
        // The installer reports its fraction whenever bytes arrive; the store samples it five
        // times a second, like a progress object, so the view redraws at a steady pace.
        auto fraction = std::make_shared<double>(0);
        // The timer is a child of the store, so Qt deletes it along with the store. In that case
        // the check after the download returns before the timer is touched.
        auto* poller = new QTimer(this);
        poller->setTimerType(Qt::PreciseTimer);
        poller->setInterval(200);
        connect(poller, &QTimer::timeout, this, [this, key, fraction] {
            progress_[key] = *fraction;
            emit changed();
        });
        poller->start();
        // Named, not a temporary of the co_await expression: g++ 12 can destroy such
        // temporaries twice across the suspension.
        std::function<void(double)> report = [fraction](double value) { *fraction = value; };
        const auto error = co_await PackCatalog::shared().install(*request, std::move(report));
        if (!self)
            co_return false;
        // Stopped before the final value is written, so no later sample overwrites it.
        poller->stop();
        poller->deleteLater();
        if (!error) {
            progress_[key] = 1;
            note_ = [locale] {
                return A(name(locale) + QStringLiteral(" 已下载"),
                         name(locale) + QStringLiteral(" downloaded"));
            };
        } else {
            note_ = failedNote(locale, *error);
        }
        emit changed();
    }
    // The busy mark is held until the installed sets are reread, so no new install of this locale
    // can begin in between.
    co_await refresh();
    // The result is what the recognizer reports, not the installer's error: true whenever an
    // installed locale has the same maximal identifier.
    const bool installed = co_await LocalAssets::speechInstalled(locale);
    busy_.remove(key);
    emit changed();
    co_return installed;
}

QCoro::Task<> LocalPackStore::remove(QString locale) {
    const QString key = id(locale);
    // Uses the set as the last refresh left it, looked up by maximal identifier rather than by
    // key.
    if (systemInstalled_.contains(Locale::maximalIdentifier(locale))) {
        // Nothing of this application's own to release: the package manager owns the model.
        note_ = [locale] { return systemPackNote(); };
        emit changed();
        co_return;
    }
    // Only packs in the data home can go; the models of installed packages stay with the system.
    const QString folder = PackFolders::speech() + QLatin1Char('/') + key;
    // A folder is enough even if no pack can be read from it, so a damaged pack can be removed as
    // well.
    if (SpeechModels::readPack(folder) || QFileInfo(folder).isDir()) {
        removePack(folder);
        // Has to come before the refresh below, which asks the recognizer for its installed
        // locales and could otherwise still be told of the removed model.
        SpeechRecognizer::current()->rescan();
    }
    // Drops the final value of 1 that a finished install leaves behind.
    progress_.remove(key);
    emit changed();
    co_await refresh();
    // Set after the refresh, whether or not there was a folder to delete.
    note_ = [locale] {
        return A(QStringLiteral("已释放 ") + name(locale) +
                     QStringLiteral(" 的本应用占用；系统可能为其他应用保留该语言包。"),
                 QStringLiteral("Released ") + name(locale) +
                     QStringLiteral(
                         " from this app. The system may keep the language pack for other apps."));
    };
    emit changed();
}

// Clears only the state in memory; pack folders and the recognizer are not touched.
void LocalPackStore::resetForTesting() {
    locales_.clear();
    installed_.clear();
    systemInstalled_.clear();
    progress_.clear();
    busy_.clear();
    note_ = nullptr;
    emit changed();
}

} // namespace parvane
