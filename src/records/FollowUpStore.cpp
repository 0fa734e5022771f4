#include "records/FollowUpStore.h"

#include "platform/Date.h"

namespace parvane {

QString FollowUpStore::conversationFile(const QUuid& summaryId) const {
    return folder_ + QLatin1Char('/') + uuidString(summaryId) + QStringLiteral(".json");
}

QString FollowUpStore::draftFile(const QUuid& summaryId) const {
    return folder_ + QLatin1Char('/') + uuidString(summaryId) + QStringLiteral(".draft");
}

} // namespace parvane
