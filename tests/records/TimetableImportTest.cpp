/*
 * Follows a timetable file from its bytes to a list of periods. Reading refuses a file by size,
 * encoding or kind; splitting and time parsing are tried alone; applying the text joins its lines
 * to the periods already stored. Applying has three outcomes: an error naming a line, a full
 * replacement list, or success with no list when there is nothing new. The case table passes text
 * straight to the last step, and the file tests at the end cover the reading before it.
 */
#include "records/TimetableImport.h"

#include "RecordTestSupport.h"
#include "support/NonRegularFiles.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace parvane {
namespace {

using support::InterfaceLanguageScope;

// Weekdays count from Sunday as 1, so Monday is 2. Times are minutes from midnight: 630 is 10:30.
Period stored(const char* title, int weekday, int from, int to) {
    return Period::make(QString::fromUtf8(title), weekday, from, to);
}

TEST(TimetableImportTest, ParseTimeTakesHourColonMinuteOnly) {
    // The result is hours times 60 plus minutes, so 23:59 gives 1439. Signs and extra zeros pass
    // as in ordinary numbers: "0009:0001" is 541, and "-0:10" is 10 because minus zero is zero,
    // while "-1:00" falls below the range. Spaces are refused here, although the table below shows
    // them accepted around a field.
    const struct {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {
        {"09:00", 540},  {"9:00", 540},          {"9:5", 545},       {"23:59", 1439},
        {"0:00", 0},     {"+9:00", 540},         {"24:00", {}},      {"9", {}},
        {"9:00:00", {}}, {"9.00", {}},           {"9：00", {}},      {"", {}},
        {"-1:00", {}},   {"9:60", {}},           {" 9:00", {}},      {"9:", {}},
        {":30", {}},     {"99999999999:00", {}}, {"0009:0001", 541}, {"-0:10", 10},
    };
    // Two optionals are compared, so a refused text cannot pass for midnight, whose value is 0.
    for (const auto& c : cases)
        EXPECT_EQ(TimetableImport::parseTime(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

TEST(TimetableImportTest, LinesEndAtEveryNewlineAndKeepBlankLines) {
    // Besides \n, \r\n and \r, the text uses vertical tab, form feed, U+0085, U+2028 and U+2029. A
    // final newline ends "j" without starting another line, while the empty line before "j" stays.
    const QString text = QString::fromUtf8("a\nb\r\nc\rd\ve\ff") + QChar(0x85) + u'g' +
                         QChar(0x2028) + u'h' + QChar(0x2029) + QStringLiteral("i\n\nj\n");
    EXPECT_EQ(TimetableImport::lines(text),
              QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "i", "", "j"}));
    // Each \r\n pair is one ending. Counting its two characters apart would give more lines and
    // shift the line numbers in errors.
    EXPECT_EQ(TimetableImport::lines(QStringLiteral("\r\n\r\n")), QStringList({"", ""}));
}

// One row per file: what is stored afterwards (titles by weekday and time), or the line that
// fails. Every row starts from the same stored Monday period 10:30–11:20 "英语".
TEST(TimetableImportTest, CaseTable) {
    // The interface stays Chinese for the whole table, yet English headers and weekday names pass:
    // what a file may contain does not follow the interface language.
    InterfaceLanguageScope language("zh-Hans");
    const struct {
        const char* name;
        QByteArray text;
        // Lines count from 1, with the header and blank lines included, which leaves 0 free to
        // mean success.
        int failingLine;   // 0: succeeds
        QStringList added; // "weekday from-to title" of the new periods, in file order
    } cases[] = {
        {"bom and chinese header",
         "\xEF\xBB\xBF星期,开始,结束,课程\n周一,09:00,09:50,数学\n",
         0,
         {"2 540-590 数学"}},
        {"traditional header",
         "星期,開始,結束,課程\n周二,08:00,08:45,物理\n",
         0,
         {"3 480-525 物理"}},
        {"english header in capitals",
         "Weekday,Start,End,Subject\nmonday,9:00,9:50,Maths\n",
         0,
         {"2 540-590 Maths"}},
        {"english header with spaces is line 1", "weekday, start, end, subject\n", 1, {}},
        {"spaces then header fails at 2", "   \nweekday,start,end,subject\n", 2, {}},
        {"header later is a data line", "周一,09:00,09:50,数学\n星期,开始,结束,课程\n", 2, {}},
        {"comma inside subject", "周一,09:00,09:50,数学,A班\n", 0, {"2 540-590 数学,A班"}},
        {"trailing comma empty subject", "周一,09:00,09:50,\n", 1, {}},
        {"three fields", "周一,09:00,09:50\n", 1, {}},
        {"reversed times", "周一,09:50,09:00,数学\n", 1, {}},
        {"equal times", "周一,09:00,09:00,数学\n", 1, {}},
        {"星期一 is no weekday", "星期一,09:00,09:50,数学\n", 1, {}},
        {"Mon is no weekday", "Mon,09:00,09:50,数学\n", 1, {}},
        {"週一 is no weekday", "週一,09:00,09:50,数学\n", 1, {}},
        {"full-width comma", "周一，09:00，09:50，数学\n", 1, {}},
        {"spaces and capitals", "  MONDAY ,  09:00 , 09:50 ,  数学  \n", 0, {"2 540-590 数学"}},
        {"sunday is weekday 1", "sunday,09:00,09:50,Art\n", 0, {"1 540-590 Art"}},
        {"quotes stay", "周三,09:00,09:50,\"数学\"\n", 0, {"4 540-590 \"数学\""}},
        {"blank line counts", "周一,09:00,09:50,数学\n\n周二,9:00,25:00,物理\n", 3, {}},
        {"crlf blank line counts", "周一,09:00,09:50,数学\r\n\r\n周二,x,9:50,物理\r\n", 3, {}},
        {"cr endings",
         "周一,08:00,08:50,数学\r周二,08:00,08:50,物理\r",
         0,
         {"2 480-530 数学", "3 480-530 物理"}},
        {"repeated line added once",
         "周一,09:00,09:50,数学\n周一,09:00,09:50,数学\n",
         0,
         {"2 540-590 数学"}},
        {"overlap with stored", "周一,10:00,10:40,历史\n", 1, {}},
        {"touching stored", "周一,09:40,10:30,历史\n", 0, {"2 580-630 历史"}},
        {"repeat of stored passes", "周一,10:30,11:20,英语\n", 0, {}},
        {"overlap inside file", "周四,09:00,09:50,A\n周四,09:30,10:00,B\n", 2, {}},
        {"failure on line 5 stores none",
         "周一,08:00,08:10,a\n周一,08:10,08:20,b\n周一,08:20,08:30,c\n周一,08:30,08:40,d\n周一,"
         "8:40,8:30,e\n",
         5,
         {}},
        {"only header", "星期,开始,结束,课程\n", 0, {}},
        {"empty file", "", 0, {}},
    };
    // This is Monday 10:30–11:20. A period of 580–630 only touches it and is added, 600–640 cuts
    // into it and fails, and an exact repeat is skipped without an error.
    const Period english = stored("英语", 2, 630, 680);
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto result = TimetableImport::apply(text, {english});
        // A failed result holds no list, so the loop moves on before value() is reached.
        if (c.failingLine) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), TimetableImportError::atLine(c.failingLine)) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        // Success without a list differs from success with an empty one: it tells the caller that
        // no write is needed.
        if (c.added.isEmpty()) {
            EXPECT_FALSE(result.value()) << c.name << ": nothing to store";
            continue;
        }
        ASSERT_TRUE(result.value()) << c.name;
        const QList<Period>& list = *result.value();
        // The list replaces the stored one, so it holds the old period as well. That accounts for
        // the extra 1 here and for the index i + 1 below.
        ASSERT_EQ(list.size(), c.added.size() + 1) << c.name;
        EXPECT_EQ(list.first(), english) << c.name << ": stored periods come first";
        for (qsizetype i = 0; i < c.added.size(); ++i) {
            const Period& p = list[i + 1];
            EXPECT_EQ(
                QStringLiteral("%1 %2-%3 %4").arg(p.weekday).arg(p.from).arg(p.to).arg(p.title),
                c.added[i])
                << c.name;
            // The id is made during the import and cannot be predicted, so it is left out of the
            // compared text and checked only for being set.
            EXPECT_FALSE(p.id.isNull());
        }
    }
}

TEST(TimetableImportTest, ErrorTextNamesTheLine) {
    InterfaceLanguageScope language("zh-Hans");
    EXPECT_EQ(TimetableImportError::atLine(4).description(),
              QString::fromUtf8("第 4 行格式不正确或与已有时段重叠。课表未改动。"));
    InterfaceLanguageScope english("en-GB");
    EXPECT_TRUE(TimetableImportError::atLine(4).description().contains(u'4'));
}

TEST(TimetableImportTest, FilesAreRefusedWhenTooLargeUnreadableOrNotUtf8) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.csv");
    // One byte over the limit, 1,048,577 in all, is the smallest size that must be refused.
    ASSERT_TRUE(support::writeBytes(big, QByteArray(TimetableImport::maximumBytes + 1, 'a')));
    EXPECT_EQ(TimetableImport::readFile(big).error().kind, TimetableImportError::Kind::tooLarge);
    {
        // The text names the limit as checked: 1 MiB is 1,048,576 bytes, not 1 MB.
        InterfaceLanguageScope language("zh-Hans");
        // The expected message spells the number out, so a changed limit stops here before the
        // wording is compared.
        ASSERT_EQ(TimetableImport::maximumBytes, 1048576);
        EXPECT_EQ(TimetableImport::readFile(big).error().description(),
                  QString::fromUtf8("文件大于 1 MiB（1,048,576 字节），课表未改动。"));
    }

    // The limit itself is allowed. Newlines are valid UTF-8, so size is the only thing under test.
    const QString exact = dir.filePath("exact.csv");
    ASSERT_TRUE(support::writeBytes(exact, QByteArray(TimetableImport::maximumBytes, '\n')));
    EXPECT_TRUE(TimetableImport::readFile(exact));

    // In UTF-8, D6 must be followed by a byte from 80 to BF. DC is not one, so the text is refused
    // as a whole rather than read with replacement characters.
    const QString gbk = dir.filePath("gbk.csv");
    ASSERT_TRUE(support::writeBytes(gbk, QByteArray("\xD6\xDC\xD2\xBB,09:00,09:50,x\n")));
    EXPECT_EQ(TimetableImport::readFile(gbk).error().kind, TimetableImportError::Kind::notText);

    const auto missing = TimetableImport::readFile(dir.filePath("missing.csv"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, TimetableImportError::Kind::unreadable);
    EXPECT_FALSE(missing.error().description().isEmpty());
    // A folder shares its kind with a file that does not exist; only the description tells them
    // apart.
    EXPECT_EQ(TimetableImport::readFile(dir.path()).error().kind,
              TimetableImportError::Kind::unreadable);
    {
        // The system's own wording varies with platform and locale, so it is fetched at run time
        // instead of being written out.
        InterfaceLanguageScope language("zh-Hans");
        EXPECT_TRUE(TimetableImport::readFile(dir.path())
                        .error()
                        .description()
                        .contains(QString::fromUtf8("这是一个文件夹（") +
                                  QString::fromLocal8Bit(std::strerror(EISDIR))))
            << qPrintable(TimetableImport::readFile(dir.path()).error().description());
    }

    // A pipe chosen as the file is refused at once, never waited on for a writer.
    const QString pipe = dir.filePath("pipe.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        // The watch has to exist before the read starts and is asked afterwards, inside the same
        // block.
        const support::PipeWatch watch(pipe);
        EXPECT_EQ(TimetableImport::readFile(pipe).error().kind,
                  TimetableImportError::Kind::unreadable);
        EXPECT_FALSE(watch.stalled()) << "the import waited on the pipe";
    }

    // The byte order mark stands directly before "weekday". If it survived into the text, the
    // first field would not match, and the header would fail as a data line.
    const QString bom = dir.filePath("bom.csv");
    ASSERT_TRUE(support::writeBytes(bom, QByteArray("\xEF\xBB\xBFweekday,start,end,subject\n")));
    const auto text = TimetableImport::readFile(bom);
    ASSERT_TRUE(text);
    EXPECT_FALSE(TimetableImport::apply(*text, {}).value()) << "header only: nothing to store";
}

} // namespace
} // namespace parvane
