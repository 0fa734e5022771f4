/*
 * Compares signature checks, digests and text helpers with published or hand-written values, then
 * changes the inputs slightly and expects refusal. The published values are kept as hexadecimal
 * text and turned into bytes before each call, so the functions under test see raw bytes. No state
 * passes from one test to the next.
 */
#include "platform/Crypto.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

// `fromHex` skips characters that are not hexadecimal digits, so a slip in a vector shows as a
// wrong size or a failed check and not as an error here. Empty text gives an empty array.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// All fields but the name are hexadecimal: 64 digits for a key of 32 bytes, 128 for a signature of
// 64 bytes. The message may be empty.
struct Ed25519Vector {
    const char* name;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Ed25519Vector rfc8032[] = {
    {"empty message", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"one byte", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"two bytes", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
     "c6594a7c15e9716ed28dc027beceea1ec40a"},
};

} // namespace

TEST(Crypto, Ed25519AcceptsTheRfc8032VectorsAndRefusesAnyChange) {
    for (const Ed25519Vector& vector : rfc8032) {
        SCOPED_TRACE(vector.name);
        const QByteArray key = hex(vector.publicKey);
        const QByteArray message = hex(vector.message);
        const QByteArray signature = hex(vector.signature);
        EXPECT_TRUE(Crypto::ed25519Verify(key, message, signature));

        // A byte is appended, not changed, so that the empty message gets a different version too.
        QByteArray otherMessage = message + "x";
        EXPECT_FALSE(Crypto::ed25519Verify(key, otherMessage, signature));
        // An Ed25519 signature is two halves of 32 bytes, R and then S. Positions 0 and 31 are the
        // ends of R, 32 and 63 the ends of S.
        for (int position : {0, 31, 32, 63}) {
            QByteArray flipped = signature;
            // XOR with a set bit changes the byte whatever its value, so the flipped signature can
            // never equal the real one.
            flipped[position] = char(flipped[position] ^ 0x01);
            EXPECT_FALSE(Crypto::ed25519Verify(key, message, flipped)) << position;
        }
        QByteArray otherKey = key;
        otherKey[5] = char(otherKey[5] ^ 0x40);
        EXPECT_FALSE(Crypto::ed25519Verify(otherKey, message, signature));
    }
}

TEST(Crypto, Ed25519RefusesKeysAndSignaturesOfTheWrongSize) {
    // The vector is a valid one, so the size alone is the reason for each refusal: 31 and 33 bytes
    // for the key, 63 and 65 for the signature, and at last none at all.
    const Ed25519Vector& vector = rfc8032[1];
    const QByteArray key = hex(vector.publicKey);
    const QByteArray signature = hex(vector.signature);
    const QByteArray message = hex(vector.message);
    EXPECT_FALSE(Crypto::ed25519Verify(key.left(31), message, signature));
    EXPECT_FALSE(Crypto::ed25519Verify(key + '\0', message, signature));
    EXPECT_FALSE(Crypto::ed25519Verify(key, message, signature.left(63)));
    EXPECT_FALSE(Crypto::ed25519Verify(key, message, signature + '\0'));
    EXPECT_FALSE(Crypto::ed25519Verify(QByteArray(), message, QByteArray()));
}

TEST(Crypto, Sha256AndHmacMatchPublishedValues) {
    // FIPS 180-2 "abc"; RFC 4231 test case 2.
    EXPECT_EQ(Crypto::sha256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, ConstantTimeEqualComparesWholeStrings) {
    EXPECT_TRUE(Crypto::constantTimeEqual("abc", "abc"));
    EXPECT_TRUE(Crypto::constantTimeEqual(QByteArray(), QByteArray()));
    EXPECT_FALSE(Crypto::constantTimeEqual("abc", "abd"));
    // One text is the start of the other; a comparison that stopped at the shorter length would
    // call them equal.
    EXPECT_FALSE(Crypto::constantTimeEqual("abc", "abcd"));
    EXPECT_FALSE(Crypto::constantTimeEqual("", "a"));
}

TEST(Crypto, HexStringOfADigestIsSixtyFourLowerCaseDigits) {
    // The inputs are empty, short, and longer than one SHA-256 block of 64 bytes. The digest has
    // 32 bytes for each, hence 64 digits.
    for (const QByteArray& input : {QByteArray(), QByteArray("token"), QByteArray(1000, '\xff')}) {
        const QString text = hexString(Crypto::sha256(input));
        EXPECT_EQ(text.size(), 64);
        for (QChar c : text)
            EXPECT_TRUE((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('f')))
                << text.toStdString();
    }
    // Zeros at the front of a byte must stay: 0x00 gives "00" and 0x0a gives "0a".
    EXPECT_EQ(hexString(QByteArray::fromHex("00ff0a")), QStringLiteral("00ff0a"));
}
