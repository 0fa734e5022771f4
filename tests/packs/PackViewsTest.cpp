// The speech packs view and the translation packs view over fake recognizer and translator
// backends, with packs served by a loopback catalog.
#include "PackArchive.h"
#include "language/LocalLanguageStore.h"
#include "language/LocalPackStore.h"
#include "language/PackCatalog.h"
#include "language/views/LocalPacksView.h"
#include "language/views/LocalTranslationPacksView.h"
#include "platform/PackFolders.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"
#include "support/PackServer.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using testing::sha256Hex;
using testing::speechPack;
using testing::TarBuilder;

// Hands the predicate to support::waitFor and returns its verdict. Tests wrap the call in
// ASSERT_TRUE when later lines depend on the awaited state, since going on without it could
// dereference a missing row or an empty result.
template <typename Predicate> bool waitUntil(Predicate predicate) {
    return support::waitFor(predicate);
}

// Wraps the pack entries in the envelope the catalog reader expects. An empty array still gives a
// well-formed catalog, which is what SetUp serves as "nothing on offer".
QByteArray catalog(const QJsonArray& packs) {
    return QJsonDocument(
               QJsonObject{{"format", "ParvanePackCatalog"}, {"version", 1}, {"packs", packs}})
        .toJson();
}

// Searches the whole subtree by object name and type, and gives null when nothing matches. Names
// such as "download" and "installed" are used in more than one row, so look those up from the row
// widget, not from the view, or another row's button may be returned.
template <typename T> T* child(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

class PackViewsTest : public ::testing::Test {
protected:
    // Every test here works on process-wide state: the pack folder and the shared catalog. Both
    // are put into a known state before a view exists, so the first load a test triggers sees no
    // installed packs and an empty catalog.
    void SetUp() override {
        // Deletes whatever folder PackFolders::root() names, so the tests need that root to be a
        // disposable one.
        QDir(PackFolders::root()).removeRecursively();
        PackCatalog::shared().setUrl(server_.url("catalog.json"));
        server_.answer("catalog.json", catalog({}));
    }
    void TearDown() override {
        // The shared catalog outlives the fixture, so it must let go of this server's address
        // before server_ is destroyed.
        PackCatalog::shared().setUrl(std::nullopt);
        QDir(PackFolders::root()).removeRecursively();
    }

    // Offers a single French speech pack. Without a second argument the catalog carries the
    // archive's real digest and the download can succeed; passing another digest makes the same
    // archive fail its check.
    void offerSpeech(const QByteArray& archive, std::optional<QByteArray> sha = std::nullopt) {
        // The last number is the count of pieces the body is sent in. Going by the later test
        // where 60 pieces take about a second and a half, one piece is about 25 ms, so 20 pieces
        // last about half a second: long enough for a test to observe the busy state.
        server_.answer("fr-FR.tar", {200, archive, "application/octet-stream", -1, 20});
        server_.answer(
            "catalog.json",
            catalog({QJsonObject{{"kind", "speech"},
                                 {"id", "fr-FR"},
                                 {"locale", "fr-FR"},
                                 {"url", "fr-FR.tar"},
                                 {"sha256", QString(sha.value_or(sha256Hex(archive)))}}}));
    }

    // Members are destroyed in reverse order, so the server is still there while the two fakes are
    // being taken down.
    support::PackServer server_;
    support::InstalledFakeSpeech speech_;
    support::InstalledFakeTranslation translation_;
};

// The 0.999 row is the one that tells truncation from rounding: 99.9 must give "99%", because
// rounding would announce "100%" before the download is complete.
TEST(PackRowPercent, TruncatesTheFraction) {
    const std::pair<double, const char*> rows[] = {
        {0, "0%"}, {0.42, "42%"}, {0.999, "99%"}, {1, "100%"}};
    for (const auto& [fraction, text] : rows)
        EXPECT_EQ(LocalPacksView::percentText(fraction), text) << fraction;
}

// Follows one pack through its whole life in the view: loading, offered, downloading, installed,
// confirmed, dismissed. The recognizer's answer is held back at first so that the loading state
// can be examined without a race.
TEST_F(PackViewsTest, SpeechPacksListLoadsThenDownloadsWithProgressAndConfirms) {
    speech_->installed = {"en-US"};
    speech_->holdAnswers = true;
    offerSpeech(speechPack("fr-FR").bytes());
    // Plays the part of a recognizer that discovers a new pack on disk. French is reported only
    // once its pack.json exists, so success depends on the archive really having been unpacked,
    // and the contains() check keeps a second rescan from listing it twice.
    speech_->onRescan = [this] {
        if (QFile::exists(PackFolders::speech() + "/fr-FR/pack.json") &&
            !speech_->installed.contains("fr-FR"))
            speech_->installed.append("fr-FR");
    };

    // The store is process-wide: start from an empty one, whatever ran before.
    LocalPackStore::shared().resetForTesting();
    LocalPacksView view;
    view.resize(480, 360);
    view.show();
    // Until the recognizer answers only the loading row shows.
    auto* loading = child<QWidget>(&view, "loading");
    EXPECT_TRUE(loading->isVisible());
    speech_->release();
    const LocalPackStore& store = LocalPackStore::shared();
    ASSERT_TRUE(waitUntil([&] {
        // Rows added to the shown list come on screen one event-loop turn after they are made.
        QWidget* row = child<QWidget>(&view, "row:fr-FR");
        // The two locales come from different places: en-US from the recognizer, fr-FR from the
        // catalog. The installed set holds the code with its script, "en-Latn-US", while the row
        // name keeps the plain "en-US".
        return store.locales().size() == 2 && store.installed() == QSet<QString>{"en-Latn-US"} &&
               row != nullptr && row->isVisible();
    }));
    EXPECT_FALSE(loading->isVisible());

    QWidget* english = child<QWidget>(&view, "row:en-US");
    QWidget* french = child<QWidget>(&view, "row:fr-FR");
    // Stops here if a row is missing, since both pointers are used as search roots below.
    ASSERT_TRUE(english && french);
    // The recognizer's own model came with the system's packages: nothing here can remove it,
    // so the row says who installed it and offers no button.
    EXPECT_FALSE(child<QPushButton>(english, "remove")->isVisible());
    EXPECT_TRUE(child<QLabel>(english, "installed")->isVisible());
    EXPECT_EQ(child<QLabel>(english, "installed")->text(), "由系统安装");
    EXPECT_EQ(child<QLabel>(english, "installed")->toolTip(),
              "此语言包由系统的软件包管理器安装，只能在软件包管理器中移除。");
    EXPECT_FALSE(child<QPushButton>(english, "download")->isVisible());
    auto* download = child<QPushButton>(french, "download");
    EXPECT_TRUE(download->isVisible());

    QTest::mouseClick(download, Qt::LeftButton);
    // Busy: only the progress shows, and no other row is disabled.
    EXPECT_TRUE(child<QProgressBar>(french, "progress")->isVisible());
    EXPECT_TRUE(child<QLabel>(french, "percent")->text().endsWith('%'));
    EXPECT_FALSE(child<QPushButton>(french, "download")->isVisible());

    // A non-empty success() marks the end of the whole chain, so the wait covers download,
    // unpacking and the recognizer's rescan. It holds the display name of the pack, not its locale
    // code.
    ASSERT_TRUE(waitUntil([&] { return !view.success().isEmpty(); }));
    EXPECT_EQ(view.success(), LocalPackStore::name("fr-FR"));
    ASSERT_TRUE(view.alert());
    EXPECT_TRUE(view.alert()->isVisible());
    EXPECT_EQ(view.alert()->text(), "语言包下载成功");
    EXPECT_EQ(view.alert()->informativeText(),
              LocalPackStore::name("fr-FR") + " 已下载，可以开始本地同传。");
    EXPECT_TRUE(child<QLabel>(french, "installed")->isVisible());
    EXPECT_EQ(child<QLabel>(french, "installed")->text(), "已下载");
    EXPECT_TRUE(child<QPushButton>(french, "remove")->isVisible());
    // The note belongs to the view, not to a row, and stays behind the alert as a second record of
    // the outcome.
    auto* note = child<QLabel>(&view, "note");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), LocalPackStore::name("fr-FR") + " 已下载");

    // Closing the alert must also clear success(). The alert object itself remains and is only
    // hidden, which is why it can still be asked for its visibility afterwards.
    view.alert()->buttons().first()->click();
    EXPECT_TRUE(view.success().isEmpty());
    EXPECT_FALSE(view.alert()->isVisible());
}

TEST_F(PackViewsTest, TheListIsAsTallAsItsRowsAndScrollsOnlyWhenLonger) {
    // Within its bounds of 180 to 280 points: one row sits in the smallest list without a
    // scroll bar; a long list stops at 280 and scrolls.
    struct Case {
        const char* name;
        QStringList locales;
        int height;
        bool scrolls;
    };
    // One row pins the lower bound and twelve rows pin the upper one; heights between 180 and 280
    // are not covered.
    const Case cases[] = {
        {"one pack", {"en-US"}, 180, false},
        {"twelve packs",
         {"de-DE", "en-GB", "en-US", "es-ES", "fr-FR", "it-IT", "ja-JP", "ko-KR", "nl-NL", "pt-BR",
          "ru-RU", "sv-SE"},
         280,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech_->installed = c.locales;
        // The view reads the shared store, so without a reset the second case would start with the
        // locales loaded by the first.
        LocalPackStore::shared().resetForTesting();
        LocalPacksView view;
        view.resize(480, 600);
        view.show();
        auto* list = child<QScrollArea>(&view, "packs");
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        // Gives the layout a turn to settle after the list becomes visible, so that the height
        // read below is the final one.
        QCoreApplication::processEvents();
        EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_EQ(list->height(), c.height);
        // The bar is waited for instead of read once, because Qt updates its visibility as layout
        // events are handled.
        EXPECT_TRUE(
            support::waitFor([&] { return list->verticalScrollBar()->isVisible() == c.scrolls; }));
        // The locale count keeps the pictures apart: speech-packs-1 and speech-packs-12.
        support::grabToPng(&view,
                           QStringLiteral("speech-packs-") + QString::number(c.locales.size()));
    }
    // Leaves no locales behind for later tests, some of which, such as the failed download below,
    // use the shared store without resetting it first.
    LocalPackStore::shared().resetForTesting();
}

TEST_F(PackViewsTest, FailedDownloadChangesOnlyTheNoteAndTheRow) {
    speech_->installed = {"en-US"};
    // 64 hex digits have the length of a SHA-256 digest but do not match this archive, so the
    // catalog entry is usable and the failure comes from the comparison with the downloaded bytes.
    offerSpeech(speechPack("fr-FR").bytes(), QByteArray(64, '1'));
    LocalPacksView view;
    view.show();
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(&view, "row:fr-FR") != nullptr; }));
    QWidget* french = child<QWidget>(&view, "row:fr-FR");
    QTest::mouseClick(child<QPushButton>(french, "download"), Qt::LeftButton);
    // An empty busy set means the download has ended, well or badly. The wait relies on the click
    // having filled the set before it returned; otherwise it would pass at once.
    ASSERT_TRUE(waitUntil([&] { return LocalPackStore::shared().busy().isEmpty(); }));
    // A short extra turn of the event loop, so that an alert raised just after the end of the
    // download would be caught by the checks below.
    QTest::qWait(20);
    EXPECT_TRUE(view.success().isEmpty());
    // The alert must be null here, not merely hidden: a failure never gets as far as creating one.
    EXPECT_FALSE(view.alert());
    EXPECT_TRUE(child<QPushButton>(french, "download")->isVisible());
    EXPECT_TRUE(child<QLabel>(&view, "note")->text().contains(" 下载失败："));
}

TEST_F(PackViewsTest, SpeechPacksLoadOnlyWhileTheViewIsOnScreen) {
    speech_->installed = {"en-US"};
    const LocalPackStore& store = LocalPackStore::shared();
    LocalPackStore::shared().resetForTesting();
    {
        // Hidden before the recognizer answers: the load stops and fills nothing.
        speech_->holdAnswers = true;
        LocalPacksView view;
        view.show();
        view.hide();
        // release() also ends the hold. That is why the view shown again below gets its answer
        // without another release, and why the second half of the test has to set holdAnswers once
        // more.
        speech_->release();
        // That nothing happens cannot be waited for with a predicate, so a fixed pause gives a
        // stray continuation time to show itself.
        QTest::qWait(200);
        EXPECT_TRUE(store.locales().isEmpty());
        // The load asks the recognizer first and reads the catalog afterwards, so an untouched
        // server shows that it stopped between the two steps.
        EXPECT_TRUE(server_.requests().isEmpty()) << "no catalog read after the hide";
        // Shown again, it loads afresh.
        view.show();
        ASSERT_TRUE(waitUntil([&] { return child<QWidget>(&view, "row:en-US") != nullptr; }));
    }

    // Destroyed while loading: the load stops as well.
    LocalPackStore::shared().resetForTesting();
    speech_->holdAnswers = true;
    // Held by a unique_ptr so that the view can be destroyed at an exact point, while the
    // recognizer's answer is still outstanding.
    auto view = std::make_unique<LocalPacksView>();
    view->show();
    view.reset();
    speech_->release();
    QTest::qWait(200);
    // With the view gone, the shared store is what can still reveal a load that went on.
    EXPECT_TRUE(store.locales().isEmpty());
}

TEST_F(PackViewsTest, SuccessAlertShowsItsTitleInsideTheDialog) {
    // Window managers that draw no title bar on dialogs would otherwise hide the title.
    speech_->installed = {};
    offerSpeech(speechPack("fr-FR").bytes());
    speech_->onRescan = [this] {
        if (QFile::exists(PackFolders::speech() + "/fr-FR/pack.json") &&
            !speech_->installed.contains("fr-FR"))
            speech_->installed.append("fr-FR");
    };
    LocalPacksView view;
    view.show();
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(&view, "row:fr-FR") != nullptr; }));
    QTest::mouseClick(child<QPushButton>(child<QWidget>(&view, "row:fr-FR"), "download"),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.alert() && view.alert()->isVisible(); }));
    // Collects the text of the labels the user can actually see. Labels without text, such as one
    // that carries only an icon, are skipped.
    QStringList shown;
    for (const QLabel* label : view.alert()->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) {
            shown.append(label->text());
            // Plain text makes Qt show the string literally; with automatic detection, a text that
            // looks like markup would be rendered as rich text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_TRUE(shown.contains("语言包下载成功")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(LocalPackStore::name("fr-FR") + " 已下载，可以开始本地同传。"))
        << shown.join(" | ").toStdString();
    EXPECT_EQ(view.alert()->windowTitle(), "语言包下载成功");
    support::grabToPng(view.alert(), "speech-pack-alert");
    view.alert()->buttons().first()->click();
}

// ---------------------------------------------------------------------------------------

class TranslationPacksViewTest : public PackViewsTest {
protected:
    // The base setup has to run first, because it wipes the pack folder and serves an empty
    // catalog, which offerTranslation() then replaces. Afterwards en → es is installed from the
    // start, while en → gl can be had only through the offered pack.
    void SetUp() override {
        PackViewsTest::SetUp();
        translation_->pairs = {{"en", "es"}};
        // A pack that makes "gl" translatable: Apertium's English→Spanish data as eng-glg.
        QTemporaryDir source;
        // The pack is built from the Apertium data installed on the machine, so these tests need
        // the English–Spanish package in this place.
        const QString data = "/usr/share/apertium/apertium-eng-spa";
        for (const QString& name :
             QDir(data).entryList({"eng-spa.*", "apertium-eng-spa.eng-spa.*"}))
            QFile::copy(data + "/" + name, source.filePath(name));
        QFile mode("/usr/share/apertium/modes/eng-spa.mode");
        mode.open(QIODevice::ReadOnly);
        // The system's mode file names its data by absolute path. Dropping the directory prefix
        // turns a path ending in apertium-eng-spa/eng-spa.x into plain eng-spa.x, so the mode
        // refers to the files packed beside it.
        QByteArray text = mode.readAll().replace("/usr/share/apertium/apertium-eng-spa/", "");
        QDir().mkpath(source.filePath("modes"));
        // Only the mode's file name says eng-glg; the data files keep their eng-spa names. The
        // tests below look for this same path to tell that the pack was unpacked.
        QFile out(source.filePath("modes/eng-glg.mode"));
        out.open(QIODevice::WriteOnly);
        out.write(text);
        // Closing flushes the buffered text to disk; the archive built next reads the file back
        // from the folder and could otherwise pack it incomplete.
        out.close();
        // The archive is kept in memory because the temporary folder disappears when SetUp
        // returns.
        archive_ = TarBuilder().tree(source.path()).bytes();
        offerTranslation(sha256Hex(archive_), 20);
    }

    // Can be called again inside a test to replace the offer made by SetUp. A wrong digest makes
    // the installation fail, and more pieces make the download last longer.
    void offerTranslation(const QByteArray& sha, int pieces) {
        server_.answer("eng-glg.tar", {200, archive_, "application/octet-stream", -1, pieces});
        server_.answer("catalog.json",
                       catalog({QJsonObject{{"kind", "translation"},
                                            {"id", "eng-glg"},
                                            {"url", "eng-glg.tar"},
                                            {"sha256", QString(sha)},
                                            {"pairs", QJsonArray{QJsonObject{
                                                          {"source", "en"}, {"target", "gl"}}}}}}));
        PackCatalog::shared().setUrl(server_.url("catalog.json")); // forget the kept catalog
    }

    QByteArray archive_;
};

TEST_F(TranslationPacksViewTest, ProbeStates) {
    // The first list fills the target picker and the second the source picker, hence the single
    // source entry expected below.
    LocalLanguageStore::shared().setLists(
        {{"es-Latn-ES", "西班牙语"}, {"gl-Latn-ES", "加利西亚语"}}, {{"en-US", "英语（美国）"}});
    translation_->hold = true;
    LocalTranslationPacksView view("en-US", "es-Latn-ES");
    view.show();
    auto* prepare = child<QPushButton>(&view, "prepare");
    // While the probe runs: no note, Prepare disabled.
    EXPECT_FALSE(view.inspected());
    EXPECT_TRUE(view.note().isEmpty());
    EXPECT_FALSE(prepare->isEnabled());
    EXPECT_EQ(child<QComboBox>(&view, "source")->count(), 1);
    EXPECT_EQ(child<QComboBox>(&view, "target")->currentText(), "西班牙语");
    translation_->release();
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    // The regional codes are reduced to their languages for the lookup: en-US and es-Latn-ES
    // become en → es, the pair the fake translator has from the start.
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::installed);
    EXPECT_EQ(view.note(), "文本模型已就绪 · en → es");
    EXPECT_FALSE(prepare->isEnabled());

    view.setTarget("zh-Hans-CN");
    // This wait relies on setTarget() dropping the earlier result at once. A leftover value would
    // end it early and the status check below would see "installed".
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::unsupported);
    EXPECT_EQ(view.note(), "系统不支持该翻译组合：英语（美国） → 中文（中国）。");
    EXPECT_FALSE(prepare->isEnabled());

    // Choosing in the picker writes the code through to the host.
    QString chosen;
    QObject::connect(&view, &LocalTranslationPacksView::targetChanged,
                     [&](const QString& c) { chosen = c; });
    auto* target = child<QComboBox>(&view, "target");
    target->setCurrentIndex(target->findData("gl-Latn-ES"));
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex(), so the test
    // sends the signal itself to stand for the user's choice.
    emit target->activated(target->currentIndex());
    EXPECT_EQ(chosen, "gl-Latn-ES");
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    // The translator lacks en → gl but the catalog offers a pack for it, which is the one state
    // here in which Prepare is enabled.
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::supported);
    EXPECT_TRUE(view.note().isEmpty());
    EXPECT_TRUE(prepare->isEnabled());
}

TEST_F(TranslationPacksViewTest, AStoredPairNotOfferedShowsTheNearestChoiceAndNamesThePair) {
    LocalLanguageStore::shared().setLists(
        {{"en-Latn-US", "英语"}, {"es-Latn-ES", "西班牙语"}, {"gl-Latn-ES", "加利西亚语"}},
        {{"en-US", "英语（美国）"}});
    // British English to Chinese: neither is offered here.
    LocalTranslationPacksView view("en-GB", "zh-Hans-CN");
    QString writtenSource;
    QString writtenTarget;
    // Connected before the view is shown, so that a code written merely by displaying the pickers
    // would be caught by the isEmpty() checks further down.
    QObject::connect(&view, &LocalTranslationPacksView::sourceChanged,
                     [&](const QString& code) { writtenSource = code; });
    QObject::connect(&view, &LocalTranslationPacksView::targetChanged,
                     [&](const QString& code) { writtenTarget = code; });
    view.show();
    auto* source = child<QComboBox>(&view, "source");
    auto* target = child<QComboBox>(&view, "target");
    // The pickers show the nearest offered languages: the same language; for the target, else
    // the first in another language than the source.
    EXPECT_EQ(source->currentData().toString(), "en-US");
    // No Chinese target is offered, and the English entry at the head of the list is passed over
    // because the source is English, so the choice falls on the second entry, Spanish.
    EXPECT_EQ(target->currentData().toString(), "es-Latn-ES");
    // The bound pair is kept and probed as it is; the status line names it.
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    EXPECT_EQ(view.source(), "en-GB");
    EXPECT_EQ(view.target(), "zh-Hans-CN");
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::unsupported);
    EXPECT_EQ(view.note(), "系统不支持该翻译组合：英语（英国） → 中文（中国）。");
    EXPECT_FALSE(child<QPushButton>(&view, "prepare")->isEnabled());
    // The pickers' fallback is display only: the host's stored pair must not be overwritten until
    // the user picks something.
    EXPECT_TRUE(writtenSource.isEmpty());
    EXPECT_TRUE(writtenTarget.isEmpty());

    // The host sets another code the lists lack: the picker again shows the nearest entry.
    view.setTarget("gl");
    // Read without a wait, so the picker has to follow inside setTarget(). The bare "gl" matches
    // the entry "gl-Latn-ES" by language, while target() keeps the code as it was given.
    EXPECT_EQ(target->currentData().toString(), "gl-Latn-ES");
    EXPECT_EQ(view.target(), "gl");

    // Picking what the pickers show writes it.
    emit source->activated(source->currentIndex());
    EXPECT_EQ(writtenSource, "en-US");
    emit target->activated(target->currentIndex());
    EXPECT_EQ(writtenTarget, "gl-Latn-ES");
    // The bound pair is now en-US → gl-Latn-ES, which the offered pack covers.
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::supported);
    EXPECT_TRUE(child<QPushButton>(&view, "prepare")->isEnabled());

    // Without entries there is nothing to show; the probe still runs on the bound codes.
    LocalLanguageStore::shared().setLists({}, {});
    // An index of -1 is Qt's "no current entry"; the pickers must reach it directly on the change
    // of lists, without an event-loop turn.
    EXPECT_EQ(source->currentIndex(), -1);
    EXPECT_EQ(target->currentIndex(), -1);
}

TEST_F(TranslationPacksViewTest, ProbeRunsOnlyWhileTheViewIsOnScreen) {
    translation_->hold = true;
    LocalTranslationPacksView view("en-US", "es");
    view.show();
    // Hidden while the probe waits (for the catalog, then the translator): it is cancelled and
    // writes nothing into the hidden view.
    view.hide();
    // Released only after the hide, so the answer becomes available when nobody should be
    // listening any more.
    translation_->release();
    QTest::qWait(200);
    EXPECT_FALSE(view.inspected());
    EXPECT_TRUE(view.note().isEmpty());
    // Shown again, it probes afresh.
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::installed);
}

TEST_F(TranslationPacksViewTest, DestroyedViewIsLeftAloneByItsProbeAndItsPreparation) {
    // Destroyed while its probe waits for the translator.
    translation_->hold = true;
    auto view = std::make_unique<LocalTranslationPacksView>("en-US", "es");
    view->show();
    // Gives the probe time to get past the catalog and reach the held translator, so that the view
    // is destroyed during that second wait.
    QTest::qWait(100);
    view.reset();
    translation_->release();
    QTest::qWait(100);

    // Destroyed while its preparation asks whether the installed pair is ready.
    translation_->onRescan = [this] {
        if (QFile::exists(PackFolders::translation() + "/eng-glg/modes/eng-glg.mode"))
            translation_->pairs.append(QPair<QString, QString>("en", "gl"));
    };
    view = std::make_unique<LocalTranslationPacksView>("en-US", "gl");
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->inspected().has_value(); }));
    QTest::mouseClick(child<QPushButton>(view.get(), "prepare"), Qt::LeftButton);
    // Held only now, after the probe has been answered: an earlier hold would block the probe, and
    // Prepare would never become enabled. What is caught this way is the readiness question that
    // follows the installation.
    translation_->hold = true;
    // A rescan shows that the preparation has reached the translator, so the view is destroyed
    // after the download, not during it.
    ASSERT_TRUE(waitUntil([&] { return translation_->rescans > 0; }));
    QTest::qWait(50);
    view.reset();
    translation_->release();
    // The installation does not belong to the view: the new pair must still turn up after the view
    // is gone.
    EXPECT_TRUE(waitUntil([&] { return translation_->has("en", "gl"); }));
}

TEST_F(TranslationPacksViewTest, PrepareInstallsThePackAndReportsReady) {
    translation_->onRescan = [this] {
        if (QFile::exists(PackFolders::translation() + "/eng-glg/modes/eng-glg.mode"))
            translation_->pairs.append(QPair<QString, QString>("en", "gl"));
    };
    LocalTranslationPacksView view("en-US", "gl");
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    ASSERT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::supported);
    QTest::mouseClick(child<QPushButton>(&view, "prepare"), Qt::LeftButton);
    // Checked straight after the click, so preparing(), the configuration and the locked pickers
    // must all be set within the handler. The configuration exists for as long as the preparation
    // runs and is gone again once it ends.
    EXPECT_TRUE(view.preparing());
    EXPECT_TRUE(view.configuration().has_value());
    EXPECT_FALSE(child<QComboBox>(&view, "source")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&view, "cancel")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !view.preparing(); }));
    EXPECT_FALSE(view.configuration());
    EXPECT_EQ(view.note(), "文本翻译模型已就绪，可以返回实时翻译开始使用。");
    // The earlier "supported" result has to be replaced when the preparation ends, without the
    // user asking for another probe.
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::installed);
    EXPECT_FALSE(child<QPushButton>(&view, "cancel")->isVisible());
}

// No onRescan is set here, so the pack is downloaded and unpacked but the translator never lists
// en → gl. The view must then report an unfinished model instead of success, and leave Prepare
// enabled for another try.
TEST_F(TranslationPacksViewTest, NotReadyAfterPreparingShowsStillDownloading) {
    LocalTranslationPacksView view("en-US", "gl");
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    QTest::mouseClick(child<QPushButton>(&view, "prepare"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view.preparing(); }));
    EXPECT_EQ(view.note(), "模型尚未下载完成，请等待系统下载结束后再次检查。");
    EXPECT_EQ(view.inspected()->status, LocalAssets::TextModelStatus::supported);
    EXPECT_TRUE(child<QPushButton>(&view, "prepare")->isEnabled());
}

TEST_F(TranslationPacksViewTest, FailedPreparationShowsTheReason) {
    // A digest of the right length that does not match the archive. Four pieces keep the download
    // short, since only its end matters here.
    offerTranslation(QByteArray(64, '2'), 4);
    LocalTranslationPacksView view("en-US", "gl");
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    QTest::mouseClick(child<QPushButton>(&view, "prepare"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view.preparing(); }));
    EXPECT_TRUE(view.note().contains("SHA-256")) << view.note().toStdString();
    EXPECT_FALSE(view.configuration());
}

TEST_F(TranslationPacksViewTest, CancelledPreparationReportsNothingLater) {
    offerTranslation(sha256Hex(archive_), 60); // about a second and a half of download
    LocalTranslationPacksView view("en-US", "gl");
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.inspected().has_value(); }));
    // A copy of the probe result, to be compared once the abandoned download has finished.
    const auto before = view.inspected();
    QTest::mouseClick(child<QPushButton>(&view, "prepare"), Qt::LeftButton);
    // Long enough for the download to begin, but at about 25 ms a piece only some 4 of the 60
    // pieces have been sent, so the cancel falls well inside it.
    QTest::qWait(100);
    QTest::mouseClick(child<QPushButton>(&view, "cancel"), Qt::LeftButton);
    EXPECT_FALSE(view.preparing());
    EXPECT_FALSE(view.configuration());
    EXPECT_TRUE(child<QComboBox>(&view, "source")->isEnabled());
    // The download goes on without the view; when it ends nothing in the view changes, not
    // even the still-downloading note.
    ASSERT_TRUE(waitUntil(
        [&] { return QFile::exists(PackFolders::translation() + "/eng-glg/modes/eng-glg.mode"); }));
    // Time for a late completion to reach the view. The translator is not told of the new pair in
    // this test, so such a report would appear as the still-downloading note, which the empty note
    // below rules out.
    QTest::qWait(300);
    EXPECT_TRUE(view.note().isEmpty());
    EXPECT_EQ(view.inspected(), before);
    EXPECT_FALSE(view.preparing());
}

} // namespace
} // namespace parvane
