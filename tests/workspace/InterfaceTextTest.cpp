/*
 * Checks which text the interface shows in Simplified Chinese, Traditional Chinese and British
 * English. L() and LL() look their key up in a JSON catalog, and L() also fills placeholders; A()
 * chooses among texts given by the caller, and the display functions handle lesson names and
 * dictionary text. The language comes from the active account's stored preference at each call.
 * The catalog is kept once it has been read, so a test that replaces the file after that must call
 * reloadInterfaceCatalogForTesting().
 */
#include "workspace/InterfaceText.h"

#include "support/ResourceOverride.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace parvane;

namespace {

// A small catalog: placeholders reordered in English, an empty translation, a translation
// that uses a placeholder the key has no value for, and a member that is never read.
const QByteArray fixtureCatalog = R"({
 "zh-Hant": {
  "已载入 {0} 条": "已載入 {0} 條",
  "第 {0} 节，共 {1} 节": "第 {0} 節，共 {1} 節",
  "空译文": "",
  "未排课": "未排課·表"
 },
 "en-GB": {
  "已载入 {0} 条": "Loaded {0}",
  "第 {0} 节，共 {1} 节": "{1} periods, this is number {0}",
  "超出 {0} 和 {1}": "Beyond {2}, {1} and {0}",
  "空译文": "",
  "未排课": "Unscheduled",
  "数学": "Mathematics"
 },
 "fr": {"已载入 {0} 条": "Chargé {0}"}
})";

// Writes to the store of the account active at the time of the call, so a test must activate the
// account first. std::nullopt removes the key, which stands for a user who never chose a language.
void setInterfaceLanguage(const std::optional<QString>& raw) {
    Defaults store = AccountWorkspace::defaults();
    if (raw)
        store.setString(QStringLiteral("parvaneInterfaceLanguage"), *raw);
    else
        store.remove(QStringLiteral("parvaneInterfaceLanguage"));
}

class InterfaceTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The active account is shared by the whole process, so it is reset before each test and
        // again after it.
        AccountWorkspace::activate(std::nullopt);
        ASSERT_TRUE(resources.write(QStringLiteral("InterfaceTranslations.json"), fixtureCatalog));
    }
    void TearDown() override { AccountWorkspace::activate(std::nullopt); }

    // Members are destroyed in reverse order, so the resource override goes first and the
    // temporary home after it.
    support::TemporaryHome home;
    // Takes the reload function because a catalog that was already read would otherwise go on
    // answering in place of this test's file.
    support::ResourceOverride resources{reloadInterfaceCatalogForTesting};
};

// One text and its expected form in each language. The text is held as a function because it must
// be produced anew after each change of language.
struct TextCase {
    const char* name;
    std::function<QString()> produce;
    QString simplified;
    QString traditional;
    QString english;
};

} // namespace

TEST_F(InterfaceTextTest, EveryTextFunctionFollowsTheInterfaceLanguage) {
    // The catalog's 未排课·表 has an ending that no conversion adds, so a result with it must come
    // from the catalog, while a converted key would read 未排課. Inserted values are never converted:
    // 学习 stays as it is within the converted 沒有翻譯的文字. English has no conversion to fall back on,
    // so a missing key is shown unchanged.
    const std::vector<TextCase> cases = {
        {"L with one value", [] { return L("已载入 {0} 条", 3); }, "已载入 3 条", "已載入 3 條",
         "Loaded 3"},
        {"L, English puts placeholder 1 first", [] { return L("第 {0} 节，共 {1} 节", 2, 5); },
         "第 2 节，共 5 节", "第 2 節，共 5 節", "5 periods, this is number 2"},
        {"L, a placeholder without a value stays",
         [] { return L("超出 {0} 和 {1}", QStringLiteral("甲"), QStringLiteral("乙")); },
         "超出 甲 和 乙", "超出 甲 和 乙", "Beyond {2}, 乙 and 甲"},
        {"L of a key no table holds: Traditional converts the key, English keeps it",
         [] { return L("没有翻译的文字 {0}", QStringLiteral("学习")); }, "没有翻译的文字 学习",
         "沒有翻譯的文字 学习", "没有翻译的文字 学习"},
        {"L of a plain literal keeps its placeholder", [] { return L("已载入 {0} 条"); },
         "已载入 {0} 条", "已載入 {0} 條", "Loaded {0}"},
        {"an empty translation is shown as it is", [] { return L("空译文"); }, "空译文", "", ""},
        {"LL never fills placeholders", [] { return LL(QStringLiteral("第 {0} 节，共 {1} 节")); },
         "第 {0} 节，共 {1} 节", "第 {0} 節，共 {1} 節", "{1} periods, this is number {0}"},
        {"LL of a key no table holds", [] { return LL(QStringLiteral("设置")); }, "设置", "設定",
         "设置"},
        {"A without a Traditional text converts the first",
         [] { return A(QStringLiteral("简体中文和学习"), QStringLiteral("Simplified")); },
         "简体中文和学习", "簡體中文和學習", "Simplified"},
        {"A writes 复 as each word needs it",
         [] { return A(QStringLiteral("每周重复，回复管理员"), QStringLiteral("Weekly")); },
         "每周重复，回复管理员", "每週重複，回覆管理員", "Weekly"},
        {"A reads in the Taiwan usage of the catalog",
         [] {
             // Whole words are replaced, not just characters: 用户 becomes 使用者 and 服务器 becomes 伺服器.
             // Dictionary text is converted without this, so there 当前 gives 當前 and not 目前.
             return A(QStringLiteral("当前账号的用户反馈已保存到服务器"), QStringLiteral("Saved"));
         },
         "当前账号的用户反馈已保存到服务器", "目前帳號的使用者回饋已儲存到伺服器", "Saved"},
        {"A: a word that holds another is taken whole",
         [] { return A(QStringLiteral("创建文件夹，导出文件；退出账号"), QStringLiteral("x")); },
         "创建文件夹，导出文件；退出账号", "建立資料夾，匯出檔案；登出帳號", "x"},
        {"A with a Traditional text uses it",
         [] {
             // The given Traditional text wins over conversion, which would have given 開始 without
             // the last character.
             return A(QStringLiteral("开始"), QStringLiteral("Start"), QStringLiteral("開始吧"));
         },
         "开始", "開始吧", "Start"},
        {"A never reaches the catalog",
         [] { return A(QStringLiteral("已载入 {0} 条"), QStringLiteral("as given")); },
         "已载入 {0} 条", "已載入 {0} 條", "as given"},
        {"dictionary text", [] { return displayDictionaryText(QStringLiteral("学习数学")); },
         "学习数学", "學習數學", "学习数学"},
        {"dictionary text keeps its own words",
         [] { return displayDictionaryText(QStringLiteral("信息；当前；每周")); },
         "信息；当前；每周", "信息；當前；每周", "信息；当前；每周"},
        {"dictionary text with 复",
         [] { return displayDictionaryText(QStringLiteral("反复；恢复")); }, "反复；恢复",
         "反覆；恢復", "反复；恢复"},
        {"the unscheduled lesson name is translated",
         [] { return displayLessonName(QStringLiteral("未排课")); }, "未排课", "未排課·表",
         "Unscheduled"},
        {"a lesson name that is a catalog key is not",
         [] { return displayLessonName(QStringLiteral("数学")); }, "数学", "数学", "数学"},
        {"a lesson name that only contains the unscheduled name is not",
         [] { return displayLessonName(QStringLiteral("未排课 ")); }, "未排课 ", "未排课 ",
         "未排课 "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same function runs three times with nothing but the preference changed in between,
        // so a text remembered from the previous language would fail.
        setInterfaceLanguage(QStringLiteral("zh-Hans"));
        EXPECT_EQ(c.produce(), c.simplified);
        setInterfaceLanguage(QStringLiteral("zh-Hant"));
        EXPECT_EQ(c.produce(), c.traditional);
        setInterfaceLanguage(QStringLiteral("en-GB"));
        EXPECT_EQ(c.produce(), c.english);
    }
}

TEST_F(InterfaceTextTest, TheLanguageIsReadFromTheActiveAccountAtEveryCall) {
    // Stores a different preference for each of two accounts and none for the state without an
    // account. From here on, switching accounts is enough to change the language.
    AccountWorkspace::activate(QStringLiteral("reader-A"));
    setInterfaceLanguage(QStringLiteral("zh-Hant"));
    AccountWorkspace::activate(QStringLiteral("reader-B"));
    setInterfaceLanguage(QStringLiteral("en-GB"));
    AccountWorkspace::activate(std::nullopt);
    setInterfaceLanguage(std::nullopt);

    // One text from each of the five functions, produced at each call, so that all of them are
    // seen to follow a switch.
    const auto texts = [] {
        return std::vector<QString>{L("已载入 {0} 条", 1), LL(QStringLiteral("未排课")),
                                    A(QStringLiteral("学习"), QStringLiteral("Study")),
                                    displayLessonName(QStringLiteral("未排课")),
                                    displayDictionaryText(QStringLiteral("学习"))};
    };
    const std::vector<QString> simplified = {"已载入 1 条", "未排课", "学习", "未排课", "学习"};
    // The second and fourth texts are catalog entries, recognisable by their ending; the third and
    // fifth are converted characters.
    const std::vector<QString> traditional = {"已載入 1 條", "未排課·表", "學習", "未排課·表",
                                              "學習"};
    // Dictionary text has no English form, so the last entry stays in Simplified Chinese.
    const std::vector<QString> english = {"Loaded 1", "Unscheduled", "Study", "Unscheduled",
                                          "学习"};

    AccountWorkspace::activate(QStringLiteral("reader-A"));
    EXPECT_EQ(currentInterfaceLanguage(), InterfaceLanguage::traditional);
    EXPECT_EQ(texts(), traditional);
    AccountWorkspace::activate(QStringLiteral("reader-B"));
    EXPECT_EQ(texts(), english);
    AccountWorkspace::activate(std::nullopt);
    EXPECT_EQ(texts(), simplified);
    // Returning to the first account must bring its language back, not the one used last.
    AccountWorkspace::activate(QStringLiteral("reader-A"));
    EXPECT_EQ(texts(), traditional);

    // A change of the preference counts from the next text on.
    setInterfaceLanguage(QStringLiteral("en-GB"));
    EXPECT_EQ(texts(), english);
    setInterfaceLanguage(QStringLiteral("zh-Hans"));
    EXPECT_EQ(texts(), simplified);
}

TEST_F(InterfaceTextTest, AnUnknownOrAbsentPreferenceMeansSimplifiedChineseAndIsLeftAsStored) {
    // These are near misses: wrong case, another region, a bare language code, a leading space.
    // "fr" even has a table in the catalog but is no interface language.
    const std::vector<std::optional<QString>> stored = {std::nullopt,
                                                        QStringLiteral(""),
                                                        QStringLiteral("EN-GB"),
                                                        QStringLiteral("zh-hant"),
                                                        QStringLiteral("en"),
                                                        QStringLiteral("en-US"),
                                                        QStringLiteral("zh-TW"),
                                                        QStringLiteral(" en-GB"),
                                                        QStringLiteral("fr")};
    for (const std::optional<QString>& raw : stored) {
        SCOPED_TRACE(raw.value_or(QStringLiteral("<absent>")).toStdString());
        setInterfaceLanguage(raw);
        EXPECT_EQ(currentInterfaceLanguage(), InterfaceLanguage::simplified);
        EXPECT_EQ(L("已载入 {0} 条", 7), QStringLiteral("已载入 7 条"));
        EXPECT_EQ(LL(QStringLiteral("未排课")), QStringLiteral("未排课"));
        EXPECT_EQ(A(QStringLiteral("学习"), QStringLiteral("Study")), QStringLiteral("学习"));
        EXPECT_EQ(displayDictionaryText(QStringLiteral("学习")), QStringLiteral("学习"));
        // Compares the optional itself, so an absent key must stay absent and an unknown string
        // must not be corrected in the store.
        EXPECT_EQ(AccountWorkspace::defaults().string(QStringLiteral("parvaneInterfaceLanguage")),
                  raw);
    }
    // A stored value of another type is no language either.
    AccountWorkspace::defaults().setInteger(QStringLiteral("parvaneInterfaceLanguage"), 2);
    EXPECT_EQ(currentInterfaceLanguage(), InterfaceLanguage::simplified);
}

// Needs no fixture, because these conversions get their input as arguments and use neither the
// preference nor the catalog.
TEST(InterfaceLanguage, RawValuesAreExactAndTheLocalesFollowThem) {
    for (InterfaceLanguage language : allInterfaceLanguages)
        EXPECT_EQ(interfaceLanguageFromRaw(rawValue(language)), language);
    for (const char* raw : {"zh-hans", "ZH-HANT", "en-gb", "en", "zh", "", "en-GB "})
        EXPECT_EQ(interfaceLanguageFromRaw(QString::fromLatin1(raw)), std::nullopt) << raw;

    // The Chinese locales are checked by script alone, which leaves their territory open, while
    // the English one must be exactly en_GB.
    EXPECT_EQ(locale(InterfaceLanguage::simplified).script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(locale(InterfaceLanguage::traditional).script(), QLocale::TraditionalHanScript);
    EXPECT_EQ(locale(InterfaceLanguage::english).name(), QStringLiteral("en_GB"));
}

TEST_F(InterfaceTextTest, PlaceholdersAreFilledOnceFromLeftToRight) {
    // Must come before the cases, since their texts are produced while the list is built. In
    // Simplified Chinese the key is itself the template, so the catalog plays no part.
    setInterfaceLanguage(QStringLiteral("zh-Hans"));
    struct Case {
        const char* name;
        QString produced;
        QString expected;
    };
    // A placeholder is a pair of braces around digits only, and leading zeros do not count: {01}
    // is value 1 and {000} is value 0. In {{0}} the inner pair matches and the outer braces
    // remain, giving {x}. Inserted text is not searched again, so {0}/{1} with the values "{1}"
    // and "z" gives {1}/z and not z/z. An index without a value leaves the placeholder in place.
    const std::vector<Case> cases = {
        {"order of appearance", L("{0}至{1}", 1, 2), "1至2"},
        {"used twice or not at all", L("{1}{1}-{1}", QStringLiteral("a"), QStringLiteral("b")),
         "bb-b"},
        {"leading zeros", L("甲{01}乙{000}", QStringLiteral("x"), QStringLiteral("y")), "甲y乙x"},
        {"index beyond the values", L("{0}{1}{2}", QStringLiteral("x"), QStringLiteral("y")),
         "xy{2}"},
        {"index too large to parse", L("{99999999999999999999}{0}", QStringLiteral("x")),
         "{99999999999999999999}x"},
        {"not placeholders", L("{} {a} {-1} { 0} {0 } {{0}}", QStringLiteral("x")),
         "{} {a} {-1} { 0} {0 } {x}"},
        {"an unclosed brace before a placeholder", L("{12{0}", QStringLiteral("x")), "{12x"},
        {"a value that looks like a placeholder is inserted as it is",
         L("{0}/{1}", QStringLiteral("{1}"), QStringLiteral("z")), "{1}/z"},
        {"an empty value", L("[{0}]", QString()), "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.produced, c.expected) << c.name;
}

TEST_F(InterfaceTextTest, InsertedValuesReadAsTheirPlainDescriptionInEveryLanguage) {
    struct Case {
        QString produced;
        const char* expected;
    };
    for (const char* raw : {"zh-Hans", "zh-Hant", "en-GB"}) {
        SCOPED_TRACE(raw);
        // Set before the list is built, because each L() call in it reads the language at once.
        setInterfaceLanguage(QString::fromLatin1(raw));
        // Floating-point values use the fewest digits that still identify the number, and whole
        // ones keep ".0". For double, exponents start at 1e16 and below 0.0001: 9007199254740992.0
        // is written out, 0.00001 becomes 1e-05. A float is shortened at its own precision, so
        // 0.1f reads 0.1, and it changes to an exponent earlier, between 16777216 and 33554432. A
        // bool reads as a word and a char as its letter. Text values such as 简体 stay the same in
        // Traditional Chinese too.
        const std::vector<Case> cases = {
            {L("{0}", 42), "42"},
            {L("{0}", qint64(-7)), "-7"},
            {L("{0}", std::numeric_limits<quint64>::max()), "18446744073709551615"},
            {L("{0}", true), "true"},
            {L("{0}", 'x'), "x"},
            {L("{0}", QChar(u'学')), "学"},
            {L("{0}", "学习 · Study"), "学习 · Study"},
            {L("{0}", QStringLiteral("简体")), "简体"},
            {L("{0}", 1.0), "1.0"},
            {L("{0}", 0.1), "0.1"},
            {L("{0}", -2.5), "-2.5"},
            {L("{0}", 1.0 / 3.0), "0.3333333333333333"},
            {L("{0}", 100000.0), "100000.0"},
            {L("{0}", 123456789.0), "123456789.0"},
            {L("{0}", 9007199254740992.0), "9007199254740992.0"},
            {L("{0}", 1e16), "1e+16"},
            {L("{0}", 1.5e300), "1.5e+300"},
            {L("{0}", 0.0001), "0.0001"},
            {L("{0}", 0.00001), "1e-05"},
            {L("{0}", 1.25e-7), "1.25e-07"},
            {L("{0}", 0.0), "0.0"},
            {L("{0}", -0.0), "-0.0"},
            {L("{0}", std::numeric_limits<double>::infinity()), "inf"},
            {L("{0}", -std::numeric_limits<double>::infinity()), "-inf"},
            {L("{0}", std::numeric_limits<double>::quiet_NaN()), "nan"},
            {L("{0}", 0.1f), "0.1"},
            {L("{0}", 16777216.0f), "16777216.0"},
            {L("{0}", 33554432.0f), "3.3554432e+07"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.produced, QString::fromUtf8(c.expected));
    }
}

TEST_F(InterfaceTextTest, AMalformedCatalogShowsTheKeysAndConvertsThemForTraditional) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One bad value discards the whole catalog, not just its own entry. The number beside "Loaded
    // {0}" makes that good text unavailable as well, and so does a fault in "fr" or a "version"
    // string, although no interface language uses them.
    const std::vector<Case> cases = {
        {"not JSON", "{\"en-GB\": {\"已载入 {0} 条\": \"Loaded {0}\""},
        {"an empty file", ""},
        {"an array", R"([{"en-GB": {"已载入 {0} 条": "Loaded {0}"}}])"},
        {"a number among the texts",
         R"({"en-GB": {"已载入 {0} 条": "Loaded {0}", "数": 1}, "zh-Hant": {}})"},
        {"a null text", R"({"zh-Hant": {"已载入 {0} 条": null}, "en-GB": {}})"},
        {"a language that is not a table", R"({"en-GB": ["Loaded {0}"], "zh-Hant": {}})"},
        {"a bad value in a language never read",
         R"({"en-GB": {"已载入 {0} 条": "Loaded {0}"}, "fr": {"已载入 {0} 条": false}})"},
        {"a language member that is a string",
         R"({"en-GB": {"已载入 {0} 条": "Loaded {0}"}, "version": "3"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(resources.write(QStringLiteral("InterfaceTranslations.json"), c.bytes));
        // Without this the catalog read in the previous round would still answer.
        reloadInterfaceCatalogForTesting();
        setInterfaceLanguage(QStringLiteral("en-GB"));
        // With no usable catalog the key serves as the template, and its placeholders are still
        // filled.
        EXPECT_EQ(L("已载入 {0} 条", 4), QStringLiteral("已载入 4 条"));
        EXPECT_EQ(displayLessonName(QStringLiteral("未排课")), QStringLiteral("未排课"));
        setInterfaceLanguage(QStringLiteral("zh-Hant"));
        EXPECT_EQ(L("已载入 {0} 条", 4), QStringLiteral("已載入 4 條"));
        // The fixture's entry would end in ·表; the plain 未排課 shows that the key was converted
        // instead.
        EXPECT_EQ(LL(QStringLiteral("未排课")), QStringLiteral("未排課"));
    }
}

TEST_F(InterfaceTextTest, AnUnreadableCatalogCountsAsMalformed) {
    // A folder where the file should be: found, but it cannot be read as a file.
    ASSERT_TRUE(QFile::remove(resources.path() + QStringLiteral("/InterfaceTranslations.json")));
    // Possible only once the file of the same name is gone, so the removal has to come first.
    ASSERT_TRUE(QDir(resources.path()).mkdir(QStringLiteral("InterfaceTranslations.json")));
    reloadInterfaceCatalogForTesting();
    setInterfaceLanguage(QStringLiteral("en-GB"));
    EXPECT_EQ(L("已载入 {0} 条", 4), QStringLiteral("已载入 4 条"));
    setInterfaceLanguage(QStringLiteral("zh-Hant"));
    EXPECT_EQ(L("已载入 {0} 条", 4), QStringLiteral("已載入 4 條"));
}

// A catalog without a table for a language is still valid: English is translated, and Traditional
// Chinese converts the key.
TEST_F(InterfaceTextTest, OnlyTheLanguagesPresentAreTranslated) {
    ASSERT_TRUE(resources.write(QStringLiteral("InterfaceTranslations.json"),
                                R"({"en-GB": {"已载入 {0} 条": "Loaded {0}"}})"));
    reloadInterfaceCatalogForTesting();
    setInterfaceLanguage(QStringLiteral("en-GB"));
    EXPECT_EQ(L("已载入 {0} 条", 4), QStringLiteral("Loaded 4"));
    setInterfaceLanguage(QStringLiteral("zh-Hant"));
    EXPECT_EQ(L("已载入 {0} 条", 4), QStringLiteral("已載入 4 條"));
}

TEST_F(InterfaceTextTest, TheCatalogIsReadAtTheFirstTranslatedLookupAndThenKept) {
    // Simplified Chinese never needs the catalog, so it is not read yet…
    setInterfaceLanguage(QStringLiteral("zh-Hans"));
    // Had this lookup read the catalog, the fixture's text would be kept and the English text
    // below would be "Loaded 1" instead of "First 1".
    EXPECT_EQ(L("已载入 {0} 条", 1), QStringLiteral("已载入 1 条"));
    // No reload is called in this test, because it checks when the file is read without one.
    ASSERT_TRUE(resources.write(QStringLiteral("InterfaceTranslations.json"),
                                R"({"en-GB": {"已载入 {0} 条": "First {0}"}})"));
    // …and the first English text reads the file as it is now.
    setInterfaceLanguage(QStringLiteral("en-GB"));
    EXPECT_EQ(L("已载入 {0} 条", 1), QStringLiteral("First 1"));
    // Later changes to the file are not seen for the rest of the process.
    ASSERT_TRUE(resources.write(QStringLiteral("InterfaceTranslations.json"),
                                R"({"en-GB": {"已载入 {0} 条": "Second {0}"}})"));
    EXPECT_EQ(L("已载入 {0} 条", 1), QStringLiteral("First 1"));
}

TEST_F(InterfaceTextTest, TextsMayBeProducedFromManyThreadsAtOnce) {
    // Set before the threads start and left alone while they run. No text has been produced in
    // this test so far, so the first read of the catalog can fall among the threads.
    setInterfaceLanguage(QStringLiteral("en-GB"));
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes only its own element and the vector is not
    // resized, so no lock is needed.
    std::vector<int> wrong(8, 0);
    // Each thread gets its own copy of t, since the loop goes on changing the variable, but shares
    // the counters by reference.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // The English text puts {1} first, so the expected string takes t before i. With i
                // = 5 and t = 2 both sides read "2 periods, this is number 5".
                if (L("第 {0} 节，共 {1} 节", i, t) !=
                    QStringLiteral("%1 periods, this is number %2").arg(t).arg(i))
                    ++wrong[size_t(t)];
                if (A(QStringLiteral("学"), QStringLiteral("Learn")) != QStringLiteral("Learn"))
                    ++wrong[size_t(t)];
            }
        });
    // All threads must have ended before the counters are read, and a std::thread that is
    // destroyed while still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    // Mismatches are counted in the threads and checked here at once, so a failure shows which
    // threads went wrong and how often.
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
