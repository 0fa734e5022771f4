// Apertium translation through the translator interface, with the installed apertium-eng-spa
// pair and with translation packs laid out in a temporary folder.
#include "platform/TranslationApertium.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Translates with Apertium on two levels. The ApertiumModes tests cover how a mode is named,
// found, matched to a language pair and parsed from its file into program stages; the
// ApertiumTranslation tests send sentences through sessions made by a translator. A translator
// looks for modes in a system folder and in a folder of packs, so the tests swap either one for a
// temporary folder to decide which pairs it can find. Failures come back in the outcome's error
// beside its text.
const QString engSpaData = QStringLiteral("/usr/share/apertium/apertium-eng-spa");

// The installed eng-spa mode with its data files given relative to the pack folder.
const char* packMode =
    "lt-proc 'eng-spa.automorf.bin' | apertium-tagger -g $2 'eng-spa.prob' | "
    "apertium-pretransfer | apertium-transfer -n 'apertium-eng-spa.eng-spa.genitive.t1x' "
    "'eng-spa.genitive.bin' | lt-proc -b 'eng-spa.autobil.bin' | lrx-proc -m 'eng-spa.autolex.bin' "
    "| "
    "apertium-transfer -b 'apertium-eng-spa.eng-spa.t1x' 'eng-spa.t1x.bin' | apertium-interchunk "
    "'apertium-eng-spa.eng-spa.t2x' 'eng-spa.t2x.bin' | apertium-postchunk "
    "'apertium-eng-spa.eng-spa.t3x' 'eng-spa.t3x.bin' | lt-proc $1 'eng-spa.autogen.bin' | "
    "lt-proc -p 'eng-spa.autopgen.bin'\n";

// Creates missing parent folders, as for a pack's modes folder, and replaces what the file held. A
// failed assertion leaves only this function, not the test that called it.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ApertiumModes, LanguageNamesBecomeBcp47Codes) {
    // Three-letter names become two-letter codes where the table has one; "hbs" stays as it is.
    // Underscores turn into hyphens, and the region, script or variant after them is kept.
    const std::pair<const char*, const char*> rows[] = {{"eng", "en"},
                                                        {"spa", "es"},
                                                        {"eng_US", "en-US"},
                                                        {"por_BR", "pt-BR"},
                                                        {"cat_valencia", "ca-valencia"},
                                                        {"hbs", "hbs"},
                                                        {"en", "en"},
                                                        {"zho_Hant", "zh-Hant"}};
    for (const auto& [apertium, code] : rows)
        EXPECT_EQ(ApertiumModes::languageCode(apertium), code) << apertium;
}

TEST(ApertiumModes, InstalledPairsAreFoundAndMatchedByLanguage) {
    QTemporaryDir packs;
    // The packs folder is empty and no system folder is given, so the pairs found below are those
    // installed on the machine.
    ApertiumTranslator translator({{}, packs.path(), 15000});
    const auto modes = translator.modes();
    QStringList names;
    for (const auto& mode : modes)
        names.append(mode.name);
    EXPECT_TRUE(names.contains("eng-spa"));
    EXPECT_TRUE(names.contains("spa-eng"));

    struct Row {
        const char* from;
        const char* to;
        std::optional<QString> mode;
    };
    // Region and script in the request do not stand in the way of a general pair: "en-Latn-US" to
    // "es-MX" still finds eng-spa. An exact region is preferred where a mode has it, so "en-US"
    // gets spa-eng_US while "en-GB" falls back to spa-eng.
    const Row rows[] = {
        {"en", "es", "eng-spa"},
        {"en-GB", "es-Latn-ES", "eng-spa"},
        {"en-Latn-US", "es-MX", "eng-spa"},
        {"es", "en-US", "spa-eng_US"}, // the pair naming the region wins over the general one
        {"es", "en-GB", "spa-eng"},
        {"en", "zh-Hans-CN", std::nullopt},
        {"fr", "es", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto found = translator.mode(row.from, row.to);
        EXPECT_EQ(found ? std::optional<QString>(found->name) : std::nullopt, row.mode)
            << row.from << " → " << row.to;
        // isInstalled() has to agree with mode() on every row, or a pair could be offered that no
        // session can translate.
        EXPECT_EQ(QCoro::waitFor(translator.isInstalled(row.from, row.to)), row.mode.has_value());
    }
    const QStringList languages = QCoro::waitFor(translator.supportedLanguages());
    EXPECT_TRUE(languages.contains("en"));
    EXPECT_TRUE(languages.contains("es"));
    // Several modes have English on one side, yet the language is listed once.
    EXPECT_EQ(languages.count("en"), 1);
}

TEST(ApertiumTranslation, EnglishSentencesBecomeSpanishInOneSession) {
    QTemporaryDir packs;
    ApertiumTranslator translator({{}, packs.path(), 15000});
    auto session = translator.makeSession("en-GB", "es");
    ASSERT_TRUE(QCoro::waitFor(session->isReady()));
    // The session reports the languages of the mode it found, not those asked for: "en-GB" has
    // become "en".
    EXPECT_EQ(session->source(), "en");
    EXPECT_EQ(session->target(), "es");

    const auto first = QCoro::waitFor(session->translate("Hello world."));
    ASSERT_FALSE(first.error) << first.error->description().toStdString();
    EXPECT_EQ(first.text, "Hola Mundo.");
    const auto second = QCoro::waitFor(session->translate("The cat sleeps on the bed."));
    ASSERT_FALSE(second.error);
    EXPECT_TRUE(second.text.endsWith("en la cama.")) << second.text.toStdString();
    // Apertium's reserved characters and line breaks pass through as text.
    const auto marked = QCoro::waitFor(session->translate("I like green apples [3/4]\nnow."));
    ASSERT_FALSE(marked.error);
    EXPECT_TRUE(marked.text.contains("[3/4]")) << marked.text.toStdString();
    EXPECT_TRUE(marked.text.contains("manzanas verdes")) << marked.text.toStdString();
    // The blank a dropped subject pronoun leaves, and the blanks between sentences, come out as
    // one space.
    const auto dropped = QCoro::waitFor(session->translate("We're under the bridge. You're late."));
    ASSERT_FALSE(dropped.error);
    EXPECT_FALSE(dropped.text.contains("  ")) << dropped.text.toStdString();
    EXPECT_TRUE(dropped.text.startsWith("Somos")) << dropped.text.toStdString();
    // Text of blanks alone is no error and gives an empty translation.
    const auto empty = QCoro::waitFor(session->translate("   "));
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.text, "");
}

TEST(ApertiumTranslation, SentencesAskedTogetherAreAnsweredInOrder) {
    QTemporaryDir packs;
    ApertiumTranslator translator({{}, packs.path(), 15000});
    auto session = translator.makeSession("en", "es");
    // The lambda is a coroutine that captures by reference, so the closure and `session` must
    // outlive its task. Both are named locals, and waitFor() returns only when the task is done.
    auto both = [&]() -> QCoro::Task<std::pair<QString, QString>> {
        // QCoro tasks start when they are called, so both requests are made before either answer
        // is awaited. Each answer must still reach the request it belongs to.
        auto a = session->translate("Good morning.");
        auto b = session->translate("I like green apples.");
        const auto first = co_await a;
        const auto second = co_await b;
        co_return std::pair{first.text, second.text};
    };
    const auto [first, second] = QCoro::waitFor(both());
    EXPECT_EQ(first, "Buenos días.");
    EXPECT_EQ(second, "Me gustan las manzanas verdes.");
}

TEST(ApertiumTranslation, MissingPairAndCancelledSessionFail) {
    QTemporaryDir packs;
    ApertiumTranslator translator({{}, packs.path(), 15000});
    // A missing pair still gives a session. The lack shows in isReady() and in the error of each
    // translation, so callers need not check for a null session.
    auto missing = translator.makeSession("en", "zh-Hans");
    EXPECT_FALSE(QCoro::waitFor(missing->isReady()));
    const auto none = QCoro::waitFor(missing->translate("Hello."));
    ASSERT_TRUE(none.error);
    EXPECT_EQ(none.error->kind(), TranslationError::Kind::notInstalled);

    auto session = translator.makeSession("en", "es");
    // A translation that works first shows that the later failure comes from cancel() and not from
    // the pair.
    ASSERT_FALSE(QCoro::waitFor(session->translate("Hello.")).error);
    session->cancel();
    EXPECT_FALSE(QCoro::waitFor(session->isReady()));
    const auto cancelled = QCoro::waitFor(session->translate("Hello."));
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->kind(), TranslationError::Kind::cancelled);
}

TEST(ApertiumTranslation, PackWithItsOwnDataTranslates) {
    QTemporaryDir packs;
    const QString pack = packs.filePath("eng-spa-copy");
    // QFile::copy() does not create folders, so the pack's folder has to exist before the loop.
    ASSERT_TRUE(QDir().mkpath(pack));
    for (const QString& name :
         QDir(engSpaData).entryList({"eng-spa.*", "apertium-eng-spa.eng-spa.*"}))
        ASSERT_TRUE(QFile::copy(engSpaData + "/" + name, pack + "/" + name));
    write(pack + "/modes/eng-spa.mode", packMode);
    // Only the pack's pair: an empty system folder.
    QTemporaryDir system;
    // The modes folder named here does not exist, so the installed eng-spa cannot answer in the
    // pack's place.
    ApertiumTranslator translator({system.path() + "/modes", packs.path(), 15000});
    const auto mode = translator.mode("en", "es");
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->userPack);
    auto session = translator.makeSession("en", "es");
    const auto outcome = QCoro::waitFor(session->translate("Hello world."));
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    EXPECT_EQ(outcome.text, "Hola Mundo.");
}

TEST(ApertiumModes, ModeFilesAskingForMoreThanApertiumToolsAreRefused) {
    QTemporaryDir packs;
    const QString pack = packs.filePath("evil");
    // data.bin exists, and so does outside.bin one level above the pack. A line naming them is
    // therefore refused for its form or for where the file lies, not because the file is absent;
    // only 'missing.bin' tests absence.
    write(pack + "/data.bin", "x");
    write(packs.filePath("outside.bin"), "x");
    // Each text breaks one rule: shell operators, substitution or redirection, a program that is
    // not a plain Apertium tool name, a path outside the pack, a missing file, a long option with
    // a path, an empty stage, an unclosed quote.
    const char* refused[] = {
        "lt-proc 'data.bin' ; touch /tmp/owned",
        "lt-proc 'data.bin' && touch /tmp/owned",
        "bash -c 'touch /tmp/owned'",
        "/tmp/lt-proc 'data.bin'",
        "lt-proc $(touch /tmp/owned) 'data.bin'",
        "lt-proc \"$HOME/data.bin\"",
        "lt-proc `id` 'data.bin'",
        "lt-proc 'data.bin' > /tmp/owned",
        "lt-proc '/etc/passwd'",
        "lt-proc '../outside.bin'",
        "lt-proc 'missing.bin'",
        "lt-proc --output=/tmp/x 'data.bin'",
        "lt-proc 'data.bin' | | lt-proc 'data.bin'",
        "lt-proc 'data.bin",
    };
    for (const char* text : refused) {
        write(pack + "/modes/eng-spa.mode", text);
        ApertiumMode mode{"eng-spa", "en", "es", pack + "/modes/eng-spa.mode", pack, true};
        // A new string for each text, so a message left by the one before cannot pass for this
        // one's.
        QString error;
        EXPECT_FALSE(ApertiumModes::pipeline(mode, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }

    write(pack + "/modes/eng-spa.mode",
          "lt-proc -w 'data.bin' | apertium-wblank-detach | lt-proc $1 data.bin");
    ApertiumMode mode{"eng-spa", "en", "es", pack + "/modes/eng-spa.mode", pack, true};
    QString error;
    const auto stages = ApertiumModes::pipeline(mode, &error);
    ASSERT_TRUE(stages) << error.toStdString();
    // Three stages are written and two come back: apertium-wblank-detach is dropped.
    ASSERT_EQ(stages->size(), 2u);
    EXPECT_TRUE((*stages)[0].program.endsWith("/lt-proc"));
    // -z is put before the mode's own arguments, and the data file, quoted or not, becomes a full
    // path inside the pack. In the second stage $1 has become -n.
    EXPECT_EQ((*stages)[0].arguments,
              QStringList({"-z", "-w", QDir::cleanPath(pack + "/data.bin")}));
    EXPECT_EQ((*stages)[1].arguments,
              QStringList({"-z", "-n", QDir::cleanPath(pack + "/data.bin")}));
}

TEST(ApertiumModes, EscapingRoundTrips) {
    const QString text = "a\\b [c] ^d$ e/f @g <h> {i} ~j #k *l |m";
    // The text holds the backslash too, which must itself be escaped or unescaping would swallow
    // it. The round trip does not hold for line breaks and tabs, since escape() turns them into
    // spaces.
    EXPECT_EQ(ApertiumModes::unescape(ApertiumModes::escape(text)), text);
    EXPECT_EQ(ApertiumModes::escape("one\ntwo\tthree"), "one two three");
}

} // namespace
} // namespace parvane
