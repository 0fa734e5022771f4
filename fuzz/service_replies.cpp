// Every record a service reply arrives in: the first byte picks the record, the rest is the
// reply body, decoded as the service client decodes a 2xx reply.
#include "account/AccountAPI.h"
#include "account/AccountLogin.h"
#include "account/AccountRecords.h"
#include "notices/FeedbackRecords.h"
#include "notices/ReleaseNotices.h"

namespace {

using namespace parvane;

// Reads one body in both forms a caller can ask for. They part on JSON null: the optional form
// yields none, while the plain form hands the null to the record's own fromJson.
template <typename T> void decode(const QByteArray& body) {
    (void)AccountAPI::decode<T>(body);
    (void)AccountAPI::decode<std::optional<T>>(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no record to pick, and size - 1 would wrap around to a huge
    // length.
    if (size == 0)
        return 0;
    // A one-byte input leaves an empty body, which parseJson turns down.
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // The divisor must equal the number of cases: a first byte of 31 gives 31 % 14 = 3, so
    // EmailCodeReply. Raising it for a new record changes which record existing inputs reach.
    switch (data[0] % 14) {
    case 0:
        decode<AccountUser>(body);
        break;
    case 1:
        decode<AuthReply>(body);
        break;
    case 2:
        decode<HumanChallenge>(body);
        break;
    case 3:
        decode<EmailCodeReply>(body);
        break;
    case 4:
        decode<ProfessionalTicket>(body);
        break;
    case 5:
        decode<VerifiedEmail>(body);
        break;
    case 6:
        decode<EmailProof>(body);
        break;
    case 7:
        decode<FeedbackTicket>(body);
        break;
    case 8:
        decode<FeedbackMessage>(body);
        break;
    case 9:
        decode<FeedbackList>(body);
        break;
    case 10:
        decode<FeedbackThread>(body);
        break;
    case 11:
        decode<FeedbackUnread>(body);
        break;
    case 12:
        decode<FeedbackOK>(body);
        break;
    case 13:
        decode<ReleaseStatus>(body);
        break;
    }
    return 0;
}
