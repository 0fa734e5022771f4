/*
 * Asks the sound server for its sources over a short-lived connection, filters them in a callback
 * and sorts the rest by name. `microphones()` starts the listing under the loop lock and waits,
 * while `addSource` fills the `Listing` it was given and signals the end. A failed connection or
 * wait returns an empty list before the sorting.
 */
#include "audio/AudioInputs.h"

#include "audio/PulseConnection.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <unistd.h>

namespace parvane::AudioInputs {

namespace {
struct Listing {
    const PulseConnection* connection;
    QList<AudioInputDevice> devices;
};

void addSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    // A non-zero `eol` marks the end of the list or an error, not a source, so it is handled
    // before `info` is read. The signal is for the thread waiting in `microphones()`.
    if (eol != 0) {
        listing->connection->signal();
        return;
    }
    if (!info || info->monitor_of_sink != PA_INVALID_INDEX || !info->name)
        return;
    const QString name = QString::fromUtf8(info->name);
    const QString description = QString::fromUtf8(info->description ? info->description : "");
    if (name.isEmpty() || description.isEmpty() || name.startsWith(ownDevicePrefix))
        return;
    listing->devices.append(AudioInputDevice{name, description, info->index});
}
} // namespace

namespace {
// File-manager order: runs of digits compare by value, the text between them by the locale's
// collation (ignoring case); equal names compare equal.
int compareNames(const QString& a, const QString& b, const QCollator& collator) {
    // `i` and `j` stand at the start of the current runs. For "Mic 2" and "Mic 10" the text runs
    // tie, then 2 sorts first because it has fewer digits.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
        qsizetype endA = i, endB = j;
        while (endA < a.size() && a[endA].isDigit() == digitA)
            ++endA;
        while (endB < b.size() && b[endB].isDigit() == digitB)
            ++endB;
        const QStringView partA = QStringView(a).mid(i, endA - i);
        const QStringView partB = QStringView(b).mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            QStringView x = partA, y = partB;
            // Leading zeros go but the last digit stays, so "007" ties with "7" and "000" becomes
            // "0". Comparing lengths first then needs no integer that a long run could overflow.
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            order = collator.compare(partA, partB);
        }
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    // The shared runs tied, so the name with something left comes second: "Mic" against "Mic2"
    // gives 0 - 1 = -1.
    return (a.size() - i > 0) - (b.size() - j > 0);
}
} // namespace

void sortByName(QList<AudioInputDevice>& devices) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const AudioInputDevice& a, const AudioInputDevice& b) {
                         return compareNames(a.name, b.name, collator) < 0;
                     });
}

QList<AudioInputDevice> microphones() {
    auto connected = PulseConnection::connect("Parvane", std::chrono::seconds(3));
    auto* connection = std::get_if<std::unique_ptr<PulseConnection>>(&connected);
    if (!connection)
        return {};
    Listing listing{connection->get(), {}};
    {
        // The inner block releases the lock before `connected` destroys the connection it refers
        // to.
        PulseConnection::Lock lock(**connection);
        if (!(*connection)
                 ->await(pa_context_get_source_info_list((*connection)->context(), addSource,
                                                         &listing)))
            return {};
    }
    sortByName(listing.devices);
    return listing.devices;
}

uint32_t processObject() {
    return uint32_t(getpid());
}

} // namespace parvane::AudioInputs
