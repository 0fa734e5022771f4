/*
 * Answers the sign-in, registration and password reset requests of an account service from state
 * in memory. A client gets an image challenge and spends it on a password login or a mailed code;
 * the code then logs it in or is traded for a proof that allows setting a password. challenges_,
 * codes_ and proofs_ hold these items by random id, with an expiry measured by now_().
 * credentials_ maps a normalized address to an account id and a salted hash, and saved() and
 * restore() carry it together with the issued tokens.
 */
#include "SignInSim.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>
#include <array>
#include <cmath>

namespace parvane::sim {
namespace {

// Challenge characters: no 0/O, 1/I/L, G/6 or Q, which are hard to tell apart in the image.
const QString alphabet = QStringLiteral("23456789ABCDEFHKMNPRSTUWXY");

// 5 × 7 glyphs of the alphabet, one byte per row, the leftmost pixel in bit 4.
const std::array<std::array<quint8, 7>, 26> glyphs = {{
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // F
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // H
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, // N
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // U
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, // Y
}};

// The CRC-32 that PNG chunks carry, one table lookup per byte. The table is built on first use.
// The ASCII digits "123456789" give 0xCBF43926, and empty input gives 0.
quint32 crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A chunk is a big-endian length, a type, the data and a checksum. The length counts the data
// alone, while the checksum covers type and data. `type` must have four characters.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(length, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    char crc[4];
    qToBigEndian(crc32(typed), crc);
    png.append(crc, 4);
}

// Random bytes from the system generator as URL-safe base64. Three bytes make four characters, so
// 12 bytes give an id of 16 and 24 bytes a token of 32.
QString randomText(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString normalized(const QString& email) {
    return email.trimmed().toLower();
}

bool plausibleAddress(const QString& email) {
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return shape.match(email).hasMatch();
}

// Between 8 and 19 lower-case letters and digits, with at least one of both: "abc12345" passes,
// while "abcdefgh" lacks a digit and "Abc12345" has a capital.
bool acceptablePassword(const QString& password) {
    static const QRegularExpression rule(QStringLiteral("^(?=.*[a-z])(?=.*[0-9])[a-z0-9]{8,19}$"));
    return rule.match(password).hasMatch();
}

// The round count and the output length are part of the stored format: changing either makes saved
// hashes stop matching, and restore() insists on 32 bytes.
QByteArray derive(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              20000, 32);
}

// Collects the differences of the whole array instead of stopping at the first, so the time taken
// does not tell where two hashes part.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= quint8(a[i]) ^ quint8(b[i]);
    return difference == 0;
}

// Empty when the body is not a JSON object; the handlers then reply with invalidBody().
std::optional<QJsonObject> objectBody(const SimRequest& request) {
    const QJsonValue body = request.json();
    if (!body.isObject())
        return std::nullopt;
    return body.toObject();
}

// A missing key and a value that is not a string both read as an empty string, so callers need no
// separate test for them.
QString field(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

SimReply invalidBody() {
    return SimReply::detail(422, QStringLiteral("请求内容无效。"));
}

} // namespace

// Draws the text into an RGB buffer and wraps that as a PNG. The layers go down in order:
// background, strokes, characters, then dots, so later ones cover earlier ones.
QByteArray challengePng(const QString& text) {
    constexpr int width = 224, height = 72, scale = 4;
    QRandomGenerator* random = QRandomGenerator::global();
    QByteArray pixels(width * height * 3, Qt::Uninitialized);
    auto put = [&](int x, int y, quint8 r, quint8 g, quint8 b) {
        // Strokes, dots and long texts may run past the edge; those pixels are dropped here, which
        // keeps the write inside the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        char* p = pixels.data() + (y * width + x) * 3;
        p[0] = char(r);
        p[1] = char(g);
        p[2] = char(b);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Shades run from 228 to 247, so blue reaches at most 253 and the background stays
            // lighter than the strokes and characters.
            const quint8 shade = quint8(228 + random->bounded(20));
            put(x, y, shade, shade, quint8(std::min(255, shade + 6)));
        }
    // Noise strokes behind the characters.
    for (int line = 0; line < 5; ++line) {
        // The slope lies within 0.3 either way, so a stroke can rise or fall by up to about 67
        // pixels across the image.
        const double y0 = random->bounded(height), slope = (random->bounded(2.0) - 1.0) * 0.3;
        const quint8 tone = quint8(150 + random->bounded(60));
        for (int x = 0; x < width; ++x)
            put(x, int(y0 + slope * x), tone, tone, tone);
    }
    // Six characters start at 10, 44 and so on up to 180. A glyph is 20 pixels wide plus a slant
    // of 2, so the sixth ends at 201; a seventh would start at 214 and be clipped.
    int x0 = 10;
    for (QChar c : text) {
        // The position in the alphabet is also the index into glyphs, so both must keep the same
        // order. A character outside the alphabet gives -1 and leaves a gap.
        const qsizetype index = alphabet.indexOf(c.toUpper());
        const int y0 = 16 + random->bounded(12);
        const quint8 r = quint8(20 + random->bounded(90)), g = quint8(20 + random->bounded(90)),
                     b = quint8(60 + random->bounded(120));
        // The mask 0x10 >> column tests the leftmost pixel first, and a set bit becomes a 4 × 4
        // block. Adding row / 3 moves rows 3 to 5 right by one pixel and row 6 by two, which
        // slants the glyph.
        if (index >= 0)
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyphs[size_t(index)][size_t(row)] & (0x10 >> column))
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                put(x0 + column * scale + dx + row / 3, y0 + row * scale + dy, r, g,
                                    b);
        x0 += 34;
    }
    for (int dot = 0; dot < 300; ++dot) {
        const quint8 tone = quint8(random->bounded(200));
        put(random->bounded(width), random->bounded(height), tone, tone, tone);
    }

    // PNG wants a filter byte before the pixels of a row: 1 + 224 × 3 = 673 bytes, times 72 rows
    // makes 48456.
    QByteArray raw;
    raw.reserve(height * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // filter: none
        raw.append(pixels.constData() + y * width * 3, width * 3);
    }
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // colour type: RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", qCompress(raw).mid(4)); // a zlib stream after Qt's length prefix
    appendChunk(png, "IEND", {});
    return png;
}

// The routes capture `this`, so the object must live as long as `sim` can still dispatch requests.
// The default clock gives Unix seconds with a fraction.
SignInSim::SignInSim(ServiceSim& sim, SimAccounts& accounts)
    : accounts_(accounts),
      now_([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }) {
    sim.route("POST", QStringLiteral("auth/email"),
              [this](SimRequest& r) { return checkEmail(r); });
    sim.route("GET", QStringLiteral("challenge"), [this](SimRequest&) { return challenge(); });
    sim.route("POST", QStringLiteral("login/password"),
              [this](SimRequest& r) { return passwordLogin(r); });
    sim.route("POST", QStringLiteral("code"), [this](SimRequest& r) { return sendCode(r); });
    sim.route("POST", QStringLiteral("login/code"), [this](SimRequest& r) { return codeLogin(r); });
    sim.route("POST", QStringLiteral("code/verify"),
              [this](SimRequest& r) { return verifyCode(r); });
    sim.route("POST", QStringLiteral("register/complete"),
              [this](SimRequest& r) { return completeRegistration(r); });
    sim.route("POST", QStringLiteral("password/reset/complete"),
              [this](SimRequest& r) { return completeReset(r); });
}

// Stores a hash made with a fresh salt, replacing the entry the address had, which serves new
// accounts and resets alike. The password rule is not checked here; checkNewPassword() does that
// for requests.
void SignInSim::setPassword(const QString& email, const QString& password,
                            const QString& accountId) {
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    credentials_.insert(normalized(email), Credential{accountId, salt, derive(password, salt)});
}

// Overwrites any "id" and "email" in `user`, so the record agrees with the credential. An address
// that is already present would have its credential pointed at the new id, so
// completeRegistration() checks for that first.
QString SignInSim::addAccount(const QString& email, const QString& password, QJsonObject user) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    user.insert(QStringLiteral("id"), id);
    user.insert(QStringLiteral("email"), normalized(email));
    accounts_.add(user);
    setPassword(email, password, id);
    return id;
}

// Empty for an unknown address, which is how callers detect one.
QString SignInSim::accountOf(const QString& email) const {
    return credentials_.value(normalized(email)).accountId;
}

// An unknown address gives false just as a wrong password does, so passwordLogin() has one reply
// for both.
bool SignInSim::checkPassword(const QString& email, const QString& password) const {
    const auto found = credentials_.constFind(normalized(email));
    return found != credentials_.cend() && sameBytes(derive(password, found->salt), found->hash);
}

// Salt and hash are written as base64 because JSON has no byte type. Open challenges, codes,
// proofs and resend times are left out, so a flow that was under way must start again after a
// restore.
QJsonObject SignInSim::saved() const {
    QJsonArray credentials;
    for (auto it = credentials_.cbegin(); it != credentials_.cend(); ++it)
        credentials.append(QJsonObject{
            {QStringLiteral("email"), it.key()},
            {QStringLiteral("account"), it->accountId},
            {QStringLiteral("salt"), QString::fromLatin1(it->salt.toBase64())},
            {QStringLiteral("hash"), QString::fromLatin1(it->hash.toBase64())},
        });
    QJsonObject issued;
    for (auto it = issued_.cbegin(); it != issued_.cend(); ++it)
        issued.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("credentials"), credentials},
                       {QStringLiteral("issued"), issued}};
}

// Reads everything into local tables and replaces the members only at the end, so a false result
// leaves the present state as it was. The account records in accounts_ are not touched.
bool SignInSim::restore(const QJsonObject& state) {
    const QJsonValue credentialsValue = state.value(QLatin1String("credentials"));
    const QJsonValue issuedValue = state.value(QLatin1String("issued"));
    if (!credentialsValue.isArray() || !issuedValue.isObject())
        return false;
    // Refuses a value that is not a string, is malformed base64 or decodes to nothing.
    auto bytes = [](const QJsonValue& value) -> std::optional<QByteArray> {
        if (!value.isString())
            return std::nullopt;
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return std::nullopt;
        return decoded.decoded;
    };
    QHash<QString, Credential> credentials;
    for (const QJsonValue& each : credentialsValue.toArray()) {
        // An entry that is not an object becomes an empty one and fails the address test below.
        const QJsonObject entry = each.toObject();
        const QString email = field(entry, "email");
        const QString account = field(entry, "account");
        const std::optional<QByteArray> salt = bytes(entry.value(QLatin1String("salt")));
        const std::optional<QByteArray> hash = bytes(entry.value(QLatin1String("hash")));
        // An address that is not in normalized form is refused because lookups could not find it.
        // Of two entries with the same address the later one stays.
        if (email.isEmpty() || email != normalized(email) || account.isEmpty() || !salt || !hash ||
            hash->size() != 32)
            return false;
        credentials.insert(email, Credential{account, *salt, *hash});
    }
    QHash<QString, QString> issued;
    const QJsonObject savedIssued = issuedValue.toObject();
    for (auto it = savedIssued.constBegin(); it != savedIssued.constEnd(); ++it) {
        if (!it.value().isString())
            return false;
        issued.insert(it.key(), it.value().toString());
    }
    credentials_ = std::move(credentials);
    issued_ = std::move(issued);
    return true;
}

// Empty for an id that is unknown or already spent.
QString SignInSim::challengeAnswer(const QString& challengeId) const {
    return challenges_.value(challengeId).answer;
}

// Codes get the same lifetime, so the latest expiry marks the newest mail. Spent codes are gone
// from the table; with none left for the address the result is a default Mail.
SignInSim::Mail SignInSim::lastMail(const QString& email) const {
    Mail newest;
    double newestExpiry = -1;
    for (const Code& code : codes_)
        if (code.mail.email == normalized(email) && code.expires > newestExpiry) {
            newest = code.mail;
            newestExpiry = code.expires;
        }
    return newest;
}

// Judges only the shape of the address and returns its normalized form; it does not tell whether
// an account exists.
SimReply SignInSim::checkEmail(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    const QString email = normalized(field(*body, "email"));
    if (!plausibleAddress(email))
        return SimReply::detail(422, QStringLiteral("请输入有效的邮箱地址。"));
    return SimReply::json(200, QJsonObject{{QStringLiteral("email"), email}});
}

SimReply SignInSim::challenge() {
    QString answer;
    for (int i = 0; i < 6; ++i)
        answer.append(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    const QString id = randomText(12);
    // The answer can be given for 300 seconds: an image made at 1000 still works at 1300 and is
    // refused after that.
    challenges_.insert(id, Challenge{answer, now_() + 300});
    lastChallengeId_ = id;
    // The watcher learns the answer before the reply with the image is returned.
    if (challengeWatcher_)
        challengeWatcher_(answer);
    return SimReply::json(200, QJsonObject{{QStringLiteral("id"), id},
                                           {QStringLiteral("image_base64"),
                                            QString::fromLatin1(challengePng(answer).toBase64())}});
}

// Returns nothing when the answer is right, otherwise the reply to send. Callers must stop on a
// reply.
std::optional<SimReply> SignInSim::spendChallenge(const QJsonObject& body) {
    const QString id = field(body, "challenge_id");
    const auto found = challenges_.constFind(id);
    if (found == challenges_.cend())
        return SimReply::detail(400, QStringLiteral("图片验证码已失效，请换一张。"));
    // Copied, because removing the entry invalidates the iterator.
    const Challenge challenge = *found;
    challenges_.remove(id); // one answer per image, right or wrong
    if (challenge.expires < now_())
        return SimReply::detail(400, QStringLiteral("图片验证码已失效，请换一张。"));
    // The stored answer is upper case, so raising the input makes the comparison ignore case.
    if (field(body, "challenge_answer").toUpper() != challenge.answer)
        return SimReply::detail(400, QStringLiteral("图片验证码错误。"));
    return std::nullopt;
}

// The last step of password login, code login and registration. The token is noted in issued_ so
// that saved() can carry it.
SimReply SignInSim::signedIn(const QString& accountId) {
    const QString token = accounts_.issueToken(accountId);
    issued_.insert(token, accountId);
    return SimReply::json(
        200, QJsonObject{{QStringLiteral("token"), token},
                         {QStringLiteral("user"), accounts_.recordFor(accountId, token)}});
}

SimReply SignInSim::passwordLogin(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    // Spent before the password is looked at, so a further attempt needs a new image whatever the
    // outcome.
    if (std::optional<SimReply> refused = spendChallenge(*body))
        return *refused;
    const QString email = normalized(field(*body, "email"));
    if (!checkPassword(email, field(*body, "password")))
        return SimReply::detail(401, QStringLiteral("邮箱或密码错误。"));
    return signedIn(accountOf(email));
}

// The address and purpose are checked before the challenge is spent, so a malformed request does
// not cost the user the image. The account checks come after it, so learning whether an address is
// registered does cost one.
SimReply SignInSim::sendCode(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    const QString email = normalized(field(*body, "email"));
    const QString purpose = field(*body, "purpose");
    if (!plausibleAddress(email))
        return SimReply::detail(422, QStringLiteral("请输入有效的邮箱地址。"));
    if (purpose != u"login" && purpose != u"register" && purpose != u"reset")
        return invalidBody();
    if (std::optional<SimReply> refused = spendChallenge(*body))
        return *refused;
    // Registration needs an address without a credential; login and reset need one that has it.
    const bool known = credentials_.contains(email);
    if (purpose == u"register" && known)
        return SimReply::detail(409, QStringLiteral("该邮箱已注册，请直接登录。"));
    if (purpose != u"register" && !known)
        return SimReply::detail(404, QStringLiteral("该邮箱尚未注册。"));
    const double now = now_();
    // The wait is counted per address, whatever the purpose; an address not seen before reads as 0
    // and passes. If resendAfter_ were 60, a code sent at 1000 would block the next until 1060.
    if (nextCodeAt_.value(email, 0) > now)
        return SimReply::detail(429, QStringLiteral("操作太频繁，请稍后重试。"));
    nextCodeAt_.insert(email, now + resendAfter_);

    // The number is padded with zeros to six digits: 42 becomes "000042".
    Mail mail{email, purpose, randomText(12),
              QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                       QLatin1Char('0'))};
    // Valid for 600 seconds with no failed attempts yet. Codes sent earlier to the same address
    // stay usable until they expire or are spent.
    codes_.insert(mail.codeId, Code{mail, now + 600, 0});
    if (mailer_)
        mailer_(mail);
    return SimReply::json(200, QJsonObject{{QStringLiteral("code_id"), mail.codeId},
                                           {QStringLiteral("resend_after"), resendAfter_}});
}

// Returns nothing when the code is right and has been used up, otherwise the reply to send.
std::optional<SimReply> SignInSim::spendCode(const QJsonObject& body, const QString& purpose) {
    const QString id = field(body, "code_id");
    auto found = codes_.find(id);
    // The address and purpose must be those the code was sent for. A mismatch gets the same reply
    // as an expired code and does not count as an attempt.
    if (found == codes_.end() || found->mail.email != normalized(field(body, "email")) ||
        found->mail.purpose != purpose || found->expires < now_())
        return SimReply::detail(400, QStringLiteral("验证码已失效，请重新发送。"));
    if (field(body, "code") != found->mail.code) {
        // The count is kept in the stored entry. The fifth wrong code removes it, so a sixth try
        // is told that the code has expired, even if it is right.
        if (++found->attempts >= 5)
            codes_.erase(found);
        return SimReply::detail(400, QStringLiteral("验证码错误。"));
    }
    codes_.erase(found);
    return std::nullopt;
}

SimReply SignInSim::codeLogin(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    // The fixed purpose keeps a code sent for registration or reset from logging anyone in.
    if (std::optional<SimReply> refused = spendCode(*body, QStringLiteral("login")))
        return *refused;
    // sendCode() saw a credential for this address, but restore() may have replaced the table
    // since.
    const QString id = accountOf(field(*body, "email"));
    if (id.isEmpty())
        return SimReply::detail(404, QStringLiteral("该邮箱尚未注册。"));
    return signedIn(id);
}

SimReply SignInSim::verifyCode(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    const QString purpose = field(*body, "purpose");
    // Login codes are not accepted, since codeLogin() spends them directly.
    if (purpose != u"register" && purpose != u"reset")
        return invalidBody();
    if (std::optional<SimReply> refused = spendCode(*body, purpose))
        return *refused;
    const QString token = randomText(24);
    // The proof stands in for the spent code, tied to the same address and purpose, and has its
    // own 600 seconds from now.
    proofs_.insert(token, Proof{normalized(field(*body, "email")), purpose, now_() + 600});
    return SimReply::json(200, QJsonObject{{QStringLiteral("verification_token"), token}});
}

// Checks the proof first and then the password, and returns nothing when both are good. Saving the
// password is left to the caller.
std::optional<SimReply> SignInSim::checkNewPassword(const QJsonObject& body,
                                                    const QString& purpose) {
    const QString token = field(body, "verification_token");
    const auto found = proofs_.constFind(token);
    if (found == proofs_.cend() || found->email != normalized(field(body, "email")) ||
        found->purpose != purpose || found->expires < now_())
        return SimReply::detail(400, QStringLiteral("邮箱验证已失效，请重新获取验证码。"));
    const QString password = field(body, "password");
    if (password != field(body, "confirm_password"))
        return SimReply::detail(422, QStringLiteral("两次密码不一致。"));
    if (!acceptablePassword(password))
        return SimReply::detail(
            422, QStringLiteral("8–19 位，必须包含小写英文字母和数字，不允许符号。"));
    // Removed only after the password has passed, so a typing error or a refused password can be
    // corrected with the same proof.
    proofs_.remove(token);
    return std::nullopt;
}

SimReply SignInSim::completeRegistration(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    if (std::optional<SimReply> refused = checkNewPassword(*body, QStringLiteral("register")))
        return *refused;
    const QString email = normalized(field(*body, "email"));
    // Two proofs may exist for one address, so it is tested again here; without this the second
    // would give the address a new account id.
    if (credentials_.contains(email))
        return SimReply::detail(409, QStringLiteral("该邮箱已注册，请直接登录。"));
    const QString id =
        addAccount(email, field(*body, "password"),
                   QJsonObject{{QStringLiteral("nickname"), email.section(u'@', 0, 0)}});
    return signedIn(id);
}

SimReply SignInSim::completeReset(const SimRequest& request) {
    const std::optional<QJsonObject> body = objectBody(request);
    if (!body)
        return invalidBody();
    if (std::optional<SimReply> refused = checkNewPassword(*body, QStringLiteral("reset")))
        return *refused;
    const QString email = normalized(field(*body, "email"));
    // The account id is read first and stored again with the new hash, so the account stays the
    // same. The reply carries no token, so the client still has to log in.
    const QString id = accountOf(email);
    if (id.isEmpty())
        return SimReply::detail(404, QStringLiteral("该邮箱尚未注册。"));
    setPassword(email, field(*body, "password"), id);
    return SimReply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace parvane::sim
