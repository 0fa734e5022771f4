// Dates in property lists: the XML reader and the binary writer and reader keep one range, so
// a date read from either form can be stored and read back as it was, and a stored date reads
// back as the writer left it and rewrites to the same bytes.
#include "BinaryPlistBuilder.h"
#include "platform/Date.h"
#include "platform/PropertyList.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

QByteArray xmlWithDate(const char* date) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                      "<dict><key>d</key><date>") +
           date + "</date></dict></plist>";
}

std::optional<QByteArray> fileWith(const QVariant& date) {
    return PropertyList::writeBinary({{QStringLiteral("d"), date}});
}

std::optional<Date> dateIn(const std::optional<QVariantMap>& values) {
    if (!values || values->value(QStringLiteral("d")).metaType() != QMetaType::fromType<Date>())
        return std::nullopt;
    return values->value(QStringLiteral("d")).value<Date>();
}

} // namespace

TEST(PropertyListDates, AnXmlDateIsStoredAsReadOrRefused) {
    const struct {
        const char* date;
        bool kept;
    } cases[] = {
        {"2001-01-01T00:00:00Z", true},  {"2026-12-24T18:00:00Z", true},
        {"1933-01-01T00:00:00Z", true},  {"2069-01-01T00:00:00Z", true},
        {"2069-01-19T03:14:07Z", true},  {"2069-01-19T03:14:08Z", false},
        {"2069-12-31T23:59:59Z", false}, {"2080-01-01T00:00:00Z", false},
        {"1932-12-13T20:45:52Z", false}, {"1900-01-01T00:00:00Z", false},
        {"9999-12-31T23:59:59Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const std::optional<QVariant> read = PropertyList::decode(xmlWithDate(c.date));
        ASSERT_EQ(read.has_value(), c.kept);
        if (!read)
            continue;
        const QVariantMap values = read->toMap();
        ASSERT_EQ(values.value(QStringLiteral("d")).metaType(), QMetaType::fromType<Date>());
        const std::optional<QByteArray> binary = PropertyList::writeBinary(values);
        ASSERT_TRUE(binary);
        const std::optional<QVariantMap> back = PropertyList::readBinaryDictionary(*binary);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->value(QStringLiteral("d")).value<Date>().seconds,
                  values.value(QStringLiteral("d")).value<Date>().seconds);
    }
}

TEST(PropertyListDates, TheBinaryWriterAndReaderAgreeAtTheEdges) {
    for (const double seconds : {-2147483648.0, -2147483647.5, 0.0, 2147483647.0, 2147483647.5}) {
        SCOPED_TRACE(seconds);
        const std::optional<QByteArray> binary =
            PropertyList::writeBinary({{QStringLiteral("d"), QVariant::fromValue(Date{seconds})}});
        if (!binary)
            continue; // a date the writer has no form for is refused up front
        const std::optional<QVariantMap> back = PropertyList::readBinaryDictionary(*binary);
        ASSERT_TRUE(back) << "written but refused on reading";
        EXPECT_NEAR(back->value(QStringLiteral("d")).value<Date>().seconds, seconds, 1e-6);
    }
}

TEST(PropertyListDates, AWrittenDateReadsBackAsWrittenAndRewritesToTheSameBytes) {
    const struct {
        double seconds;
        bool stored;
    } cases[] = {
        {0.0, true},
        {1.000003, true},           // its double lies just below the microsecond
        {2145910804.0136719, true}, // a date a fuzzer found moving at each rewrite
        {795003000.125, true},
        {-0.5, true}, // before 2001 with a fraction: the library's reader flips its sign
        {-1.75, true},
        {-959390547.993591, true},
        {-31622400.5, true},         // 1999-12-31 23:59:59.5
        {0.1234567, true},           // finer than a microsecond: rounded once, then kept
        {-0.0000004, true},          // rounds to the reference date itself
        {-2147483647.0, true},       // the lowest date kept
        {-2147483647.0000004, true}, // rounds up to it
        {-2147483647.5, false},
        {2147483647.999999, true},   // the last microsecond kept
        {2147483647.9999996, false}, // rounds up to the first second past the range
        {2147483648.0, false},
        {std::nan(""), false},
        {HUGE_VAL, false},
        {1e300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.seconds);
        const std::optional<QByteArray> written = fileWith(QVariant::fromValue(Date{c.seconds}));
        ASSERT_EQ(written.has_value(), c.stored);
        if (!written)
            continue;
        const std::optional<Date> back = dateIn(PropertyList::readBinaryDictionary(*written));
        ASSERT_TRUE(back) << "written but refused on reading";
        EXPECT_NEAR(back->seconds, c.seconds, 0.5e-6 + 1e-9);
        EXPECT_EQ(*back,
                  PropertyList::normalised(QVariant::fromValue(Date{c.seconds})).value<Date>());
        EXPECT_EQ(fileWith(QVariant::fromValue(*back)), written);
    }
}

TEST(PropertyListDates, ABinaryDateReadsAsTheFileHoldsIt) {
    for (const double seconds :
         {-0.5, -1.75, -0.0000013, 1.000003, 0.1234567, 2145910804.0136719, -2147483647.0}) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << seconds);
        test::BinaryPlistBuilder file;
        const int key = file.ascii("d");
        const int root = file.dictionary({key}, {file.date(seconds)});
        const std::optional<Date> read =
            dateIn(PropertyList::readBinaryDictionary(file.build(root)));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->seconds, seconds);
        const std::optional<QVariant> decoded = PropertyList::decode(file.build(root));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(dateIn(decoded->toMap()), read);
    }
}

TEST(PropertyListDates, ADateTimeKeepsItsMillisecondsThroughAFile) {
    for (const char* text :
         {"2001-01-01T00:00:00.000Z", "2000-12-31T23:59:59.999Z", "1999-12-31T23:59:59.500Z",
          "1970-01-01T00:00:00.001Z", "1932-12-13T20:45:53.001Z", "2026-12-24T20:00:00.123Z",
          "2069-01-19T03:14:07.999Z"}) {
        SCOPED_TRACE(text);
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        ASSERT_TRUE(when.isValid());
        const std::optional<QByteArray> written = fileWith(when);
        ASSERT_TRUE(written);
        const std::optional<Date> back = dateIn(PropertyList::readBinaryDictionary(*written));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toDateTime().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
        EXPECT_EQ(fileWith(QVariant::fromValue(*back)), written);
    }
}
