// Dates in property lists: the XML reader and the binary writer and reader keep one range, so
// a date read from either form can be stored and read back as it was.
#include "platform/Date.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

using namespace parvane;

namespace {

QByteArray xmlWithDate(const char* date) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                      "<dict><key>d</key><date>") +
           date + "</date></dict></plist>";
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
