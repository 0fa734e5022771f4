#include "display/DesktopCaptionRow.h"

#include "platform/Clock.h"
#include "workspace/InterfaceText.h"

#include <QSet>
#include <algorithm>

namespace parvane {

QString DesktopCaptionRow::primary() const {
    return translation.isEmpty() ? L("翻译中…") : translation;
}

const QString& DesktopCaptionRow::provisionalId() {
    static const QString id = QStringLiteral("00000000-0000-0000-0000-000000000001");
    return id;
}

QList<DesktopCaptionRow> DesktopCaptionRow::latest(const QList<Caption>& from,
                                                   const QString& original,
                                                   const QString& translation, qint64 limit,
                                                   bool dual, const QList<Caption>& drafts) {
    const qsizetype rowCount = limit >= 3 ? 3 : 2;
    QList<Caption> live;
    for (const Caption& draft : drafts)
        if (!draft.original.isEmpty() || !draft.translation.isEmpty())
            live.append(draft);
    if (live.isEmpty() && (!original.isEmpty() || !translation.isEmpty())) {
        Caption provisional;
        provisional.id = parseUuid(provisionalId());
        provisional.time = Clock::current()->now();
        provisional.original = original;
        provisional.translation = translation;
        live.append(provisional);
    }
    QSet<QUuid> liveIds;
    for (const Caption& caption : live)
        liveIds.insert(caption.id);

    QList<Caption> merged;
    // Two finals beyond the row count are looked at, to make up for ones dropped below as still
    // live. With ten captions and three rows this starts at index 5, so two can drop out and three
    // remain.
    const qsizetype first = std::max<qsizetype>(0, from.size() - (rowCount + 2));
    for (qsizetype i = first; i < from.size(); ++i)
        if (!liveIds.contains(from[i].id))
            merged.append(from[i]);
    merged.append(live);
    // Being stable, the sort leaves a final caption ahead of a draft with the same time, since the
    // live ones were appended last.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Caption& a, const Caption& b) { return a.time < b.time; });

    QList<DesktopCaptionRow> rows;
    for (qsizetype i = std::max<qsizetype>(0, merged.size() - rowCount); i < merged.size(); ++i) {
        const Caption& c = merged[i];
        rows.append({uuidString(c.id), c.original, c.translation,
                     dual ? c.source : std::optional<CaptionSource>()});
    }
    return rows;
}

} // namespace parvane
