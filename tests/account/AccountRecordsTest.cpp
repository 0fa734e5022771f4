/*
 * Checks how JSON replies become account records and how a user is written back. The user cases
 * start from one complete JSON text and change a single key, so a refusal can be traced to that
 * field. Decoding gives an empty optional for a value that does not fit, and the round trip
 * compares whole records.
 */
#include "account/AccountRecords.h"

#include "account/AccountAPI.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

const char* const completeUser =
    R"({"id":"8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192","email":"mina@example.org","nickname":"Mina",)"
    R"("bio":"Year 12","tags":["physics","maths"],"avatar_base64":"iVBORw0KGgo=",)"
    R"("offline_expires":1767225600,"offline_signature":"c2ln","unknown":{"x":1}})";

// Text that is not JSON and JSON that is not a user both give an empty result, so a refusal here
// does not tell which step failed.
std::optional<AccountUser> userFrom(const QByteArray& json) {
    const std::optional<QJsonValue> value = AccountAPI::parseJson(json);
    return value ? AccountUser::fromJson(*value) : std::nullopt;
}

// The value is itself JSON text: "null" stores a JSON null, whereas a null pointer removes the
// key. It must parse, because the result is dereferenced without a check.
QByteArray replaced(const char* key, const char* value) {
    QJsonObject object = QJsonDocument::fromJson(completeUser).object();
    if (value)
        object.insert(QLatin1String(key), *AccountAPI::parseJson(value));
    else
        object.remove(QLatin1String(key));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(AccountRecords, ACompleteUserDecodesAndIgnoresUnknownKeys) {
    const std::optional<AccountUser> user = userFrom(completeUser);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, "8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192");
    EXPECT_EQ(user->email, "mina@example.org");
    EXPECT_EQ(user->nickname, "Mina");
    EXPECT_EQ(user->bio, "Year 12");
    EXPECT_EQ(user->tags, QStringList({"physics", "maths"}));
    EXPECT_EQ(user->avatarBase64, "iVBORw0KGgo=");
    EXPECT_EQ(user->offlineExpires, 1767225600);
    EXPECT_EQ(user->offlineSignature, "c2ln");
}

TEST(AccountRecords, UserFieldRules) {
    struct Case {
        const char* what;
        const char* key;
        const char* value; // nullptr removes the key
        bool decodes;
    };
    // Id, email, bio and tags must be present with the right type. The avatar and the offline
    // fields may be missing or null, but a wrong type still refuses the whole user. The expiry
    // must be a whole number that fits 64 signed bits: 1.5 fails, and 1e19 is above the limit of
    // about 9.22e18. A past or negative time such as -5 decodes, since decoding does not judge
    // whether the record is still valid.
    const Case cases[] = {
        {"bio missing", "bio", nullptr, false},
        {"tags null", "tags", "null", false},
        {"tags with a number", "tags", R"(["a",1])", false},
        {"id a number", "id", "7", false},
        {"email null", "email", "null", false},
        {"avatar null", "avatar_base64", "null", true},
        {"avatar missing", "avatar_base64", nullptr, true},
        {"avatar a number", "avatar_base64", "3", false},
        {"signature missing", "offline_signature", nullptr, true},
        {"expiry a fraction", "offline_expires", "1.5", false},
        {"expiry a text", "offline_expires", R"("1767225600")", false},
        {"expiry negative", "offline_expires", "-5", true},
        {"expiry beyond 64 bits", "offline_expires", "1e19", false},
        {"expiry null", "offline_expires", "null", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userFrom(replaced(c.key, c.value)).has_value(), c.decodes) << c.what;
    }
    // The outer value has to be an object; an array or a bare text is refused.
    EXPECT_FALSE(userFrom(R"([1])"));
    EXPECT_FALSE(userFrom(R"("text")"));
}

TEST(AccountRecords, AUserWithoutOptionalFieldsEncodesExactlyTheFiveKeys) {
    // The first empty pair is an empty tag list, the other three are absent optionals. The empty
    // bio and tags are still written, and the absent ones leave no key at all, not even a null.
    const AccountUser user{
        "8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192", "a@b.c", "A", "", {}, {}, {}, {}};
    const QJsonObject object = QJsonDocument::fromJson(user.encoded()).object();
    QStringList keys = object.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"bio", "email", "id", "nickname", "tags"}));
    EXPECT_TRUE(object.value("tags").isArray());
}

TEST(AccountRecords, AUserSurvivesEncodingAndDecoding) {
    // The expiry is 2^53 + 1, the first whole number a double cannot hold. Passing through a
    // double on the way would turn the final 3 into a 2 and fail the comparison.
    const AccountUser user{"8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192",
                           "mina@example.org",
                           "米娜 Mina",
                           "Line one\nline \"two\"",
                           {"physics", "数学"},
                           QString("iVBORw0KGgo="),
                           qint64(9'007'199'254'740'993),
                           QString("c2ln")};
    EXPECT_EQ(userFrom(user.encoded()), user);
}

TEST(AccountRecords, OtherReplyRecords) {
    // Dereferences the parsed value, so the texts given to it must be valid JSON.
    const auto decode = [](const char* json) { return *AccountAPI::parseJson(json); };

    const auto reply = AuthReply::fromJson(decode(
        R"({"token":"t","user":{"id":"i","email":"e","nickname":"n","bio":"b","tags":[]}})"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->token, "t");
    EXPECT_EQ(reply->user.id, "i");
    // The inner user lacks its bio, and that refuses the reply as a whole even though the token is
    // there.
    EXPECT_FALSE(AuthReply::fromJson(
        decode(R"({"token":"t","user":{"id":"i","email":"e","nickname":"n","tags":[]}})")));
    EXPECT_FALSE(AuthReply::fromJson(decode(R"({"user":{}})")));

    // Whole and fractional seconds both decode, 60 as 60.0 and 59.5 unchanged; the same number
    // written as a text is refused.
    EXPECT_EQ(EmailCodeReply::fromJson(decode(R"({"code_id":"c","resend_after":60})"))->resendAfter,
              60.0);
    EXPECT_EQ(
        EmailCodeReply::fromJson(decode(R"({"code_id":"c","resend_after":59.5})"))->resendAfter,
        59.5);
    EXPECT_FALSE(EmailCodeReply::fromJson(decode(R"({"code_id":"c","resend_after":"60"})")));

    const auto challenge = HumanChallenge::fromJson(decode(R"({"id":"h","image_base64":"aW1n"})"));
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->imageBase64, "aW1n");
    EXPECT_FALSE(HumanChallenge::fromJson(decode(R"({"id":"h"})")));

    const auto ticket = ProfessionalTicket::fromJson(decode(R"({"ticket":"r","expires_in":30})"));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->ticket, "r");
    EXPECT_FALSE(ProfessionalTicket::fromJson(decode(R"({"ticket":"r"})")));

    // The empty record accepts every kind of JSON value. A reply without a body fails earlier,
    // because it holds no JSON to decode.
    for (const char* any : {"{}", "[]", "true", "null", "3", R"("x")"})
        EXPECT_TRUE(APIEmpty::fromJson(decode(any))) << any;
}
