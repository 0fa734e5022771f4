/*
 * Checks what becomes of a caption handed to acceptCaption: its place in the live list, the lesson
 * files it is written to and the texts read aloud. A test builds a ModelFixture, feeds it captions
 * from caption() with a request from filing(), then reads the model, lessonsOnDisk() or the fake
 * reader. The caption's id ties the steps together: an id already in the list makes the caption a
 * revision, and an id already used up for speech keeps it silent. Speech also needs
 * startListening() and a language switch turned on beforehand. Session control outside and during
 * a run is checked last.
 */
#include "EngineFixture.h"
#include "records/SchoolCalendar.h"
#include "workspace/AccountWorkspace.h"

#include <QFile>

namespace parvane {
namespace {

using support::ModelFixture;

// Given both to lessons made by hand and to the requests, so a filed lesson's direction can be
// compared with it.
const QString label = QString::fromUtf8("英式英语 → 简体中文");

Date on(int day, int hour, int minute) { // January 2026; the 5th is a Monday
    // The result is dereferenced unchecked, so day, hour and minute must name a time that exists.
    return *SchoolCalendar::wallClock(QDate(2026, 1, day), hour, minute);
}

// Each call makes a new id, so two calls never give a caption and its revision. A test that wants
// a revision copies the caption and changes the copy, which keeps the id. The defaults are an
// English and Chinese pair with both texts filled, which is what reading aloud needs.
Caption caption(QString original, Date time, QString translation = "译文",
                std::optional<QString> source = "en", std::optional<QString> target = "zh") {
    Caption c;
    c.id = QUuid::createUuid();
    c.time = time;
    c.original = std::move(original);
    c.translation = std::move(translation);
    c.sourceLanguage = std::move(source);
    c.targetLanguage = std::move(target);
    c.source = CaptionSource::microphone;
    return c;
}

/// What the intake files a caption by: the label above, the name and the timetable.
SessionRequest filing(bool keepHistory, QList<Period> schedule = {}, QString name = {}) {
    // A name takes the filing away from the timetable and gives one lesson per calendar day; with
    // an empty name the schedule decides where a lesson begins.
    SessionRequest request;
    request.label = label;
    request.name = std::move(name);
    request.keepHistory = keepHistory;
    request.schedule = std::move(schedule);
    return request;
}

// Keeps the list's order, so one comparison checks the texts, their number and their sequence.
QStringList originals(const QList<Caption>& captions) {
    QStringList texts;
    for (const Caption& c : captions)
        texts.append(c.original);
    return texts;
}

// Captions arrive as b, d, a, c, e. The late a (9:01) goes before b (9:02), while c, which has b's
// time, goes behind b but before d (9:04). Placing equal times in front instead would give a, c,
// b, e, d.
TEST(CaptionIntake, NewCaptionsGoInTimeOrderAfterEqualTimes) {
    ModelFixture f;
    auto& m = *f.model;
    m.acceptCaption(caption("b", on(5, 9, 2)), filing(false));
    m.acceptCaption(caption("d", on(5, 9, 4)), filing(false));
    m.acceptCaption(caption("a", on(5, 9, 1)), filing(false));
    m.acceptCaption(caption("c", on(5, 9, 2)), filing(false));
    m.acceptCaption(caption("e", on(5, 9, 4)), filing(false));
    EXPECT_EQ(originals(m.captions()), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(f.lessonsOnDisk().isEmpty()) << "keep-history off files nothing";
}

TEST(CaptionIntake, RevisionReplacesInPlaceAndRewritesEveryLessonHoldingIt) {
    ModelFixture f;
    auto& m = *f.model;
    // Both lessons get a copy with the same id, and that id is how a revision finds them. It
    // stands first in one lesson and second in the other, so its position can't be relied on.
    Caption shared = caption("first", on(5, 9, 0));
    Lesson one = Lesson::make("One", label);
    one.captions = {shared};
    Lesson two = Lesson::make("Two", label);
    two.captions = {caption("other", on(5, 8, 0)), shared};
    ASSERT_TRUE(m.store().writeLesson(one));
    ASSERT_TRUE(m.store().writeLesson(two));
    // Loads the first lesson, so the shared caption is in the live list before its revision
    // arrives; the other lesson is known to the store alone.
    m.prepareRecording(one);
    m.acceptCaption(caption("later", on(5, 9, 5)), filing(true));

    Caption revised = shared;
    revised.original = "first, revised";
    revised.time = on(5, 10, 0); // its place is kept even though its time moved
    m.acceptCaption(revised, filing(true));
    EXPECT_EQ(originals(m.captions()), (QStringList{"first, revised", "later"}));
    m.stop(); // the files alone hold what was filed once the session stops
    const QList<Lesson> disk = f.lessonsOnDisk();
    ASSERT_EQ(disk.size(), 2);
    for (const Lesson& lesson : disk) {
        const auto found = std::find_if(lesson.captions.begin(), lesson.captions.end(),
                                        [&](const Caption& c) { return c.id == shared.id; });
        ASSERT_NE(found, lesson.captions.end()) << lesson.name.toStdString();
        EXPECT_EQ(found->original, "first, revised") << lesson.name.toStdString();
    }
    ASSERT_TRUE(m.continuingLesson());
    // Two are the shared caption and the later one: the revision replaced its entry and was not
    // appended.
    EXPECT_EQ(m.continuingLesson()->captions.size(), 2) << "the continued lesson follows";

    // With keep-history off a revision changes only the list.
    Caption again = revised;
    again.original = "third";
    m.acceptCaption(again, filing(false));
    EXPECT_EQ(m.captions()[0].original, "third");
    EXPECT_NE(f.lessonsOnDisk()[0].captions.last().original, "third");
}

TEST(CaptionIntake, TimetableChunksNamesAndMidnight) {
    struct Row {
        Date time;
        const char* expectedLesson;
    };
    // Periods run in minutes from midnight, so Maths covers 540 to 585 and the caption at 9:44
    // (584) is still in it. The day number 2 matches Monday the 5th and not Tuesday the 6th.
    const QList<Period> schedule = {Period::make("Maths", 2, 9 * 60, 9 * 60 + 45),
                                    Period::make("Physics", 2, 11 * 60, 12 * 60)};
    ModelFixture f;
    auto& m = *f.model;
    const Row rows[] = {
        {on(5, 8, 0), "未排课"}, // since midnight
        {on(5, 9, 10), "Maths"},    {on(5, 9, 44), "Maths"},
        {on(5, 10, 0), "未排课"},                             // since 9:45, a lesson of its own
        {on(5, 11, 30), "Physics"}, {on(6, 9, 10), "未排课"}, // Tuesday: no periods
    };
    // The expected lesson name doubles as the caption's text, which shows in a file where each
    // caption was meant to go.
    for (const Row& row : rows)
        m.acceptCaption(caption(row.expectedLesson, row.time), filing(true, schedule));
    m.stop();
    const QList<Lesson> disk = f.lessonsOnDisk();
    // Six captions make five lessons because the two in Maths share one. The unscheduled stretches
    // before and after Maths have the same name but stay apart, so a lesson can't be looked up by
    // its name alone.
    ASSERT_EQ(disk.size(), 5);
    EXPECT_EQ(disk[0].name, "未排课");
    EXPECT_EQ(disk[0].date, on(5, 8, 0)) << "dated by the first caption, not the chunk start";
    EXPECT_EQ(disk[1].name, "Maths");
    EXPECT_EQ(disk[1].captions.size(), 2);
    EXPECT_EQ(disk[2].name, "未排课");
    EXPECT_EQ(disk[3].name, "Physics");
    EXPECT_EQ(disk[4].name, "未排课");
    EXPECT_EQ(disk[1].direction, label);
    EXPECT_EQ(disk[1].sourceLanguage, "en");
    EXPECT_EQ(disk[1].targetLanguage, "zh");

    // A named session ignores the timetable: one lesson per calendar day.
    ModelFixture g;
    // The first two times lie inside and outside a period yet share a lesson, since the name
    // overrides the schedule. The third comes two minutes after the second but past midnight, so
    // it opens another.
    for (Date time : {on(5, 9, 10), on(5, 23, 59), on(6, 0, 1)})
        g.model->acceptCaption(caption("x", time), filing(true, schedule, "Lecture"));
    g.model->stop();
    const QList<Lesson> named = g.lessonsOnDisk();
    ASSERT_EQ(named.size(), 2);
    EXPECT_EQ(named[0].name, "Lecture");
    EXPECT_EQ(named[0].captions.size(), 2);
    EXPECT_EQ(named[1].name, "Lecture");
    EXPECT_EQ(named[1].date, on(6, 0, 1));
}

TEST(CaptionIntake, ContinuedLessonsKeepTheirStoredChangesAndFreshSessionsStartNew) {
    ModelFixture f;
    auto& m = *f.model;
    m.acceptCaption(caption("a", on(5, 9, 0)), filing(true));
    Lesson made = f.lessonsOnDisk()[0];
    // The rename goes through the store and not through the session, which has already written
    // this lesson. The next caption must therefore build on the stored lesson: writing from the
    // session's own copy would bring the old name back.
    ASSERT_TRUE(m.store().renameLesson(made, "Renamed"));
    m.acceptCaption(caption("b", on(5, 9, 1)), filing(true));
    m.stop();
    QList<Lesson> disk = f.lessonsOnDisk();
    ASSERT_EQ(disk.size(), 1);
    EXPECT_EQ(disk[0].name, "Renamed") << "the stored version wins";
    EXPECT_EQ(disk[0].captions.size(), 2) << "captions are not doubled";

    // A fresh session in the same chunk starts a new lesson.
    m.prepareRecording();
    // One minute after the previous caption and in the same chunk, so without the fresh session it
    // would have joined the renamed lesson.
    m.acceptCaption(caption("c", on(5, 9, 2)), filing(true));
    EXPECT_EQ(f.lessonsOnDisk().size(), 2);

    // Continuing a lesson that is gone from the list writes it again as loaded.
    Lesson gone = Lesson::make("Gone", label);
    gone.captions = {caption("old", on(4, 10, 0))};
    // This lesson was never written to the store, so the session's copy is the one source of its
    // old caption when the next write comes.
    m.prepareRecording(gone);
    EXPECT_TRUE(m.paused());
    EXPECT_EQ(m.status(), "已载入历史字幕 · 等待继续");
    m.acceptCaption(caption("new", on(5, 10, 0)), filing(true));
    disk = f.lessonsOnDisk();
    const auto found =
        std::find_if(disk.begin(), disk.end(), [&](const Lesson& l) { return l.id == gone.id; });
    ASSERT_NE(found, disk.end());
    EXPECT_EQ(originals(found->captions), (QStringList{"old", "new"}));
}

TEST(CaptionIntake, AFailedWriteIsReportedAndTheCaptionKept) {
    ModelFixture f;
    auto& m = *f.model;
    m.acceptCaption(caption("a", on(5, 9, 0)), filing(true));
    // A folder where the lesson's file should be makes its next write fail.
    const QString path = f.folder + "/" + Lesson::fileName(f.lessonsOnDisk()[0].id);
    // The file has to go first, because a folder can't be made under a name that is taken.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    m.acceptCaption(caption("b", on(5, 9, 1)), filing(true));
    EXPECT_TRUE(m.saveError().startsWith("保存失败：")) << m.saveError().toStdString();
    EXPECT_EQ(m.captions().size(), 2);
    ASSERT_TRUE(QDir().rmdir(path));
    // A write that succeeds clears the error and also brings in the caption that failed before,
    // which was still in the live list.
    m.acceptCaption(caption("c", on(5, 9, 2)), filing(true));
    EXPECT_TRUE(m.saveError().isEmpty());
    ASSERT_EQ(f.lessonsOnDisk().size(), 1);
    EXPECT_EQ(f.lessonsOnDisk()[0].captions.size(), 3) << "the next caption writes all again";
}

TEST(CaptionIntake, ARevisionOfAnUnwrittenCaptionIsNotLostByTheNextWrite) {
    ModelFixture f;
    auto& m = *f.model;
    // The records folder cannot be made while a file stands in its place.
    QDir(f.folder).removeRecursively();
    // Opening for writing creates an empty file at the folder's path, and that is enough to make
    // the write below fail.
    QFile blocker(f.folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Caption first = caption("draft text", on(5, 9, 0));
    m.acceptCaption(first, filing(true));
    EXPECT_FALSE(m.saveError().isEmpty());
    // The id stays the same, so this is a revision of a caption that no file holds yet. Changing
    // stored lessons alone would miss it, and the later write would then put the draft text on
    // disk.
    first.original = "revised text";
    m.acceptCaption(first, filing(true));
    ASSERT_TRUE(QFile::remove(f.folder));
    m.acceptCaption(caption("next", on(5, 9, 1)), filing(true));
    EXPECT_TRUE(m.saveError().isEmpty());
    const QList<Lesson> disk = f.lessonsOnDisk();
    ASSERT_EQ(disk.size(), 1);
    EXPECT_EQ(originals(disk[0].captions), (QStringList{"revised text", "next"}));
}

TEST(CaptionIntake, TheSessionCountsAsSavedOnlyOnceALessonHoldsIt) {
    {
        ModelFixture f;
        auto& m = *f.model;
        EXPECT_FALSE(m.savedToHistory()) << "a new session holds nothing yet";
        m.acceptCaption(caption("not kept", on(5, 9, 0)), filing(false));
        EXPECT_FALSE(m.savedToHistory()) << "keep-history off";
        m.acceptCaption(caption("kept", on(5, 9, 1)), filing(true));
        EXPECT_TRUE(m.savedToHistory());
        m.prepareRecording();
        EXPECT_FALSE(m.savedToHistory()) << "the next session starts afresh";
        // Continuing a lesson counts as saved at once, before any new caption is filed.
        m.prepareRecording(f.lessonsOnDisk()[0]);
        EXPECT_TRUE(m.savedToHistory()) << "a continued lesson is in the history already";
    }
    {
        // Only a write that fails: nothing is in the history.
        ModelFixture f;
        auto& m = *f.model;
        QDir(f.folder).removeRecursively();
        QFile blocker(f.folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m.acceptCaption(caption("lost", on(5, 9, 0)), filing(true));
        EXPECT_FALSE(m.saveError().isEmpty());
        EXPECT_FALSE(m.savedToHistory());
    }
}

struct Spoken {
    QString text;
    QString voiceLanguage;
};

// An utterance without a voice gives an empty language, so a missing voice fails the comparison
// instead of being dereferenced.
std::vector<Spoken> spoken(const support::FakeReader& reader) {
    std::vector<Spoken> result;
    for (const SynthesisUtterance& u : reader.spoken)
        result.push_back({u.text, u.voice ? u.voice->language : QString()});
    return result;
}

TEST(CaptionIntake, ReadAloudOrderAndConditions) {
    ModelFixture f;
    auto& m = *f.model;
    // Captions are read aloud while the session listens, so the run has to start before the first
    // one is accepted.
    auto run = f.startListening();
    m.setSpeakEnglish(true);
    m.setSpeakChinese(true);

    m.acceptCaption(caption("Hello.", on(5, 9, 0), "你好。", "en", "zh-Hans"), filing(false));
    std::vector<Spoken> said = spoken(*f.reader);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].text, "Hello.");
    EXPECT_EQ(said[0].voiceLanguage, "en-GB");
    EXPECT_EQ(said[1].text, "你好。");
    EXPECT_EQ(said[1].voiceLanguage, "zh-CN") << "zh-Hans reads in Mandarin";

    f.reader->spoken.clear();
    // English is the translation this time and is still read first: the order follows the
    // language, not which side is the original.
    m.acceptCaption(caption("早上好。", on(5, 9, 1), "Good morning.", "zh", "en"), filing(false));
    said = spoken(*f.reader);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].text, "Good morning.") << "English side first";
    EXPECT_EQ(said[1].text, "早上好。");

    // Only Chinese on and a pair without Chinese: nothing, but the id is used up.
    f.reader->spoken.clear();
    m.setSpeakEnglish(false);
    const Caption french = caption("Bonjour.", on(5, 9, 2), "Hello.", "fr", "en");
    m.acceptCaption(french, filing(false));
    EXPECT_TRUE(f.reader->spoken.empty());
    EXPECT_TRUE(m.spokenIDs().contains(french.id));

    // An empty side is not spoken and not used up: a revision with both texts is.
    m.setSpeakEnglish(true);
    // The English text is present, but it waits as well: the pair is spoken together or not at
    // all. Using up the id here would keep the completed revision silent.
    Caption partial = caption("Thanks.", on(5, 9, 3), "", "en", "zh");
    m.acceptCaption(partial, filing(false));
    EXPECT_TRUE(f.reader->spoken.empty());
    EXPECT_FALSE(m.spokenIDs().contains(partial.id));
    partial.translation = "谢谢。";
    m.acceptCaption(partial, filing(false));
    EXPECT_EQ(f.reader->spoken.size(), 2u);
    m.acceptCaption(partial, filing(false));
    EXPECT_EQ(f.reader->spoken.size(), 2u) << "offered once only";

    // Draining after a stop: never spoken, not used up.
    f.reader->spoken.clear();
    m.stop();
    const Caption late = caption("Bye.", on(5, 9, 4), "再见。");
    m.acceptCaption(late, filing(false));
    EXPECT_TRUE(f.reader->spoken.empty());
    EXPECT_FALSE(m.spokenIDs().contains(late.id));
    // The stopped run is still winding down, so it is given time to end before the fixture is
    // destroyed.
    f.runUntil([&] { return !m.busy(); });
}

TEST(CaptionIntake, LoadedCaptionsAreNeverSpokenAndSwitchesStopTheReader) {
    ModelFixture f;
    auto& m = *f.model;
    Lesson lesson = Lesson::make("L", label);
    lesson.captions = {caption("Loaded.", on(5, 8, 0), "已载入。")};
    lesson.captions[0].source = CaptionSource::playback;
    Caption mic = caption("Mic.", on(5, 8, 1), "麦。");
    lesson.captions.append(mic);
    m.prepareRecording(lesson);
    EXPECT_TRUE(m.dualTrack()) << "both sources before any new caption";
    auto run = f.startListening();
    m.setSpeakEnglish(true);
    // English is on and both texts are filled, so what keeps this silent is the id, which loading
    // the lesson already marked as spoken.
    m.acceptCaption(lesson.captions[0], filing(false));
    EXPECT_TRUE(f.reader->spoken.empty());

    // Every assignment of false stops at once, also one that changes nothing.
    const int before = f.reader->stops;
    m.setSpeakChinese(false);
    EXPECT_EQ(f.reader->stops, before + 1);
    m.setSpeakEnglish(true);
    EXPECT_EQ(f.reader->stops, before + 1) << "turning on does nothing";
    m.setSpeakEnglish(false);
    EXPECT_EQ(f.reader->stops, before + 2);
}

TEST(CaptionIntake, StoredVoiceChoiceAppliesToEveryEnglishCode) {
    ModelFixture f;
    auto& m = *f.model;
    AccountWorkspace::defaults().setString("voice.en-GB", "gmw/en-GB-x-rp");
    auto run = f.startListening();
    m.setSpeakEnglish(true);
    // The caption's code is en-US while the choice is stored under en-GB, so the stored voice is
    // found only if English codes share one key. Chinese stays off, which leaves a single
    // utterance to look at.
    m.acceptCaption(caption("Hi.", on(5, 9, 0), "嗨。", "en-US", "zh"), filing(false));
    ASSERT_EQ(f.reader->spoken.size(), 1u);
    ASSERT_TRUE(f.reader->spoken[0].voice);
    EXPECT_EQ(f.reader->spoken[0].voice->identifier, "gmw/en-GB-x-rp");
    // The defaults are reached statically and not through the fixture, so the key is taken out
    // again for the tests that follow.
    AccountWorkspace::defaults().remove("voice.en-GB");
}

// The Chinese side reads with the voice of the caption's own code: a choice kept for "zh-CN"
// applies to "zh-CN" alone, and "zh" gets the best voice of exactly "zh".
TEST(CaptionIntake, TheChineseSideReadsWithTheVoiceOfItsOwnCode) {
    ModelFixture f;
    auto& m = *f.model;
    AccountWorkspace::defaults().setString("voice.zh-CN", "sit/cmn");
    auto run = f.startListening();
    // With English off, each caption gives one utterance, so index 0 is its Chinese side.
    m.setSpeakChinese(true);
    struct Case {
        const char* code;
        const char* voice;
    };
    const Case cases[] = {
        {"zh-CN", "sit/cmn"},          // the stored choice
        {"zh", "sit/cmn-Latn-pinyin"}, // the best voice whose language is "zh"
        {"zh-Hans", "sit/cmn"},        // none of exactly that code: the synthesizer's Mandarin
    };
    int minute = 0;
    for (const Case& c : cases) {
        f.reader->spoken.clear();
        m.acceptCaption(caption("Hello.", on(5, 9, minute++), "你好。", "en", c.code),
                        filing(false));
        ASSERT_EQ(f.reader->spoken.size(), 1u) << c.code;
        ASSERT_TRUE(f.reader->spoken[0].voice) << c.code;
        EXPECT_EQ(f.reader->spoken[0].voice->identifier, c.voice) << c.code;
    }
    AccountWorkspace::defaults().remove("voice.zh-CN");
}

TEST(SessionControl, PrepareStopAndPauseOutsideARun) {
    ModelFixture f;
    auto& m = *f.model;
    EXPECT_EQ(m.status(), "准备就绪");
    m.pause();
    EXPECT_FALSE(m.paused()) << "pause does nothing while not listening";
    m.stop();
    EXPECT_FALSE(m.hideLiveTranscript()) << "no captions: nothing to hide";
    m.acceptCaption(caption("a", on(5, 9, 0)), filing(false));
    m.stop();
    EXPECT_TRUE(m.hideLiveTranscript());
    m.setError("bad pair");
    EXPECT_EQ(m.error(), "bad pair");

    Lesson lesson = Lesson::make("L", label);
    lesson.captions = {caption("x", on(5, 8, 0))};
    lesson.captions[0].source.reset();
    m.prepareRecording(lesson);
    EXPECT_FALSE(m.hideLiveTranscript());
    EXPECT_TRUE(m.error().isEmpty());
    EXPECT_TRUE(m.detected().empty()) << "captions without a source";
    EXPECT_FALSE(m.dualTrack());
    // Loading marks the id as used, which is why a later revision of a loaded caption is not read
    // aloud.
    EXPECT_TRUE(m.spokenIDs().contains(lesson.captions[0].id));

    // While a run is busy, preparing changes nothing.
    auto run = f.startListening();
    m.prepareRecording();
    EXPECT_EQ(m.status(), "正在听 · 专业同传");
    // The one caption is x from the loaded lesson; it replaced the earlier list and the refused
    // preparation left it alone.
    EXPECT_EQ(m.captions().size(), 1);
    m.pause();
    EXPECT_TRUE(m.paused());
    // Pausing shows at once, but the run stays busy until the other end answers. The finish
    // message must be seen on the wire before the answer is sent, and preparing works again only
    // after the run has ended.
    f.runUntil([&] { return f.wire->textCount(R"({"t":"finish"})") == 1; });
    f.relay(R"({"t":"done"})");
    ASSERT_TRUE(f.runUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.status(), "已暂停");
    m.prepareRecording();
    EXPECT_FALSE(m.paused());
    EXPECT_EQ(m.status(), "准备就绪");
    EXPECT_TRUE(m.captions().isEmpty());
}

} // namespace
} // namespace parvane
