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

void sortByName(QList<AudioInputDevice>& devices) {
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const AudioInputDevice& a, const AudioInputDevice& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
}

QList<AudioInputDevice> microphones() {
    auto connected = PulseConnection::connect("Parvane", std::chrono::seconds(3));
    auto* connection = std::get_if<std::unique_ptr<PulseConnection>>(&connected);
    if (!connection)
        return {};
    Listing listing{connection->get(), {}};
    {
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
