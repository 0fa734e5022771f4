/*
 * Drives whole professional interpretation runs through the caption model, with a controllable
 * clock, a fake capture and a fake relay wire in place of time, audio and network. A run asks for
 * a ticket, connects, waits for the relay's ready message, opens capture and then listens until a
 * pause, stop, done or failure ends it. Tests feed relay JSON in by hand and read the outcome from
 * captions, drafts, status, error text and lesson files. After a pause or stop the run stays busy
 * while it drains, so tests wait for busy to clear before they check final results.
 */
#include "EngineFixture.h"
#include "audio/AudioInputIssue.h"
#include "engine/ProfessionalAudio.h"
#include "records/SchoolCalendar.h"

#include <QtEndian>

namespace parvane {
namespace {

using support::captionsIn;
using support::ModelFixture;

// The same text covers five different ways for a run to end between connecting and ready, so the
// cause is not shown to the user at that stage.
const QString notReady = QString::fromUtf8("无法继续：同传服务未就绪，请重试。");

// The result of wallClock is dereferenced without a check, so the hour and minute passed in must
// exist on that day.
Date monday(int hour, int minute) {
    return *SchoolCalendar::wallClock(QDate(2026, 1, 5), hour, minute);
}

// One long session on a Monday morning: connect, caption, pause, continue, stop. Later steps
// depend on the captions and the clock left by earlier ones, so blocks cannot be reordered.
TEST(ProfessionalRun, WholeSessionFilesPairedCaptionsIntoTimetableLessons) {
    ModelFixture f;
    // Caption times are this instant plus the relay's start in milliseconds, so the clock has to
    // be set before the run starts.
    f.clock->setNow(monday(9, 0));
    // Periods are given in minutes since midnight: 540 to 585 and 585 to 630. They share the 9:45
    // edge, leaving no gap between the two lessons.
    const QList<Period> schedule = {Period::make("Maths", 2, 9 * 60, 9 * 60 + 45),
                                    Period::make("Physics", 2, 9 * 60 + 45, 10 * 60 + 30)};
    auto task = f.start({true, false, {}}, {}, schedule);
    EXPECT_EQ(f.model->status(), "正在连接专业同传…");
    EXPECT_TRUE(f.model->busy());
    ASSERT_TRUE(f.waitConnected());
    EXPECT_EQ(f.ticketsAsked.size(), 1u);
    // The plus sign of the ticket must travel as %2B, because many servers read a bare plus in a
    // query as a space.
    EXPECT_EQ(f.wire->address.query(QUrl::FullyEncoded), "ticket=T%2B1");
    EXPECT_EQ(f.capture->starts, 0) << "no capture before ready";

    // The languages confirmed here match the requested pair. A ready message naming another
    // language ends the run instead, as the failure table below shows.
    f.relay(R"({"t":"ready","source":"en","target":"zh"})");
    ASSERT_TRUE(f.runUntil([&] { return f.model->listening(); }));
    EXPECT_EQ(f.model->status(), "正在听 · 专业同传");
    EXPECT_TRUE(f.capture->microphoneOpened);
    EXPECT_FALSE(f.capture->playbackOpened);
    EXPECT_EQ(f.capture->lastFormat, ProfessionalAudio::format());

    // Audio from the capture thread reaches the relay as 16-bit frames.
    const float samples[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    f.capture->sink(AudioBuffer::fromFloats(ProfessionalAudio::format(), samples, 4));
    // Half of full scale is 0.5 × 32768 = 16384 as a 16-bit sample. All frames are searched by
    // their first sample, since silent frames may have gone out before the one holding this audio.
    ASSERT_TRUE(f.runUntil([&] {
        for (const auto& frame : f.wire->frames())
            if (qFromLittleEndian<qint16>(frame.bytes.constData()) == 16384)
                return true;
        return false;
    }));
    f.wire->complete();

    // A burst of partial messages updates the draft once, 45 ms after the first.
    f.relay(R"({"t":"src","text":"Good","segment":1,"start":60000})");
    f.relay(R"({"t":"src","text":"Good mor","segment":1,"start":60000})");
    f.relay(R"({"t":"dst","text":"早","segment":1,"start":60000})");
    f.relay(R"({"t":"src","text":"Good morning","segment":1,"start":60000,"end":61500})");
    EXPECT_TRUE(f.model->drafts().isEmpty());
    // 44 ms is one short of the delay and the next step makes 45, so the two checks fix the limit
    // from both sides.
    f.clock->advance(std::chrono::milliseconds(44));
    EXPECT_TRUE(f.model->drafts().isEmpty());
    f.clock->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(f.model->drafts().size(), 1);
    const Caption draft = f.model->drafts().value(CaptionSource::microphone);
    EXPECT_EQ(draft.original, "Good morning");
    EXPECT_EQ(draft.translation, "早");
    EXPECT_EQ(f.model->original(), "Good morning");
    // 60000 ms after 9:00 is 9:01. The end of 61500 ms lies 1500 ms later, which gives the 1.5
    // seconds in the next check.
    EXPECT_EQ(draft.time, monday(9, 1));
    EXPECT_EQ(draft.endTime, monday(9, 1).addingSeconds(1.5));

    // Completing the segment files it and clears the draft.
    f.relay(R"({"t":"src","text":"Good morning.","final":true,"segment":1,"start":60000})");
    // A segment is complete when both its source and its target are final, so the source message
    // alone files nothing and this second one does.
    f.relay(R"({"t":"dst","text":"早上好。","final":true,"segment":1,"start":60000})");
    ASSERT_EQ(f.model->captions().size(), 1);
    const Caption first = f.model->captions()[0];
    EXPECT_EQ(first.id, draft.id) << "provisional and final caption share the id";
    EXPECT_EQ(first.engine, "professional");
    EXPECT_EQ(first.sourceLanguage, "en");
    EXPECT_EQ(first.targetLanguage, "zh");
    EXPECT_EQ(first.source, CaptionSource::microphone);
    EXPECT_TRUE(f.model->drafts().isEmpty());
    EXPECT_TRUE(f.model->original().isEmpty());

    // Next segment falls into the second period, one after both periods.
    f.relay(
        R"({"t":"src","text":"Forces.","final":true,"segment":2,"start":2760000,"end":2762000})");
    // 2760000 ms is 46 minutes, so this caption falls at 9:46 and belongs to Physics. Segment 3
    // starts at 7200000 ms, two hours in, which is 11:00 and past the last period's end at 10:30.
    f.relay(R"({"t":"dst","text":"力。","final":true,"segment":2,"start":2760000})");
    f.relay(R"({"t":"src","text":"Break.","final":true,"segment":3,"start":7200000})");
    f.relay(R"({"t":"dst","text":"休息。","final":true,"segment":3,"start":7200000})");
    // With no final text and no translation, this segment cannot complete by itself. It is here to
    // show that the drain keeps unfinished text.
    f.relay(R"({"t":"src","text":"Still open","segment":4,"start":7300000})");

    // Pause: finish is sent, the relay's done ends the drain, the open segment is emitted.
    f.model->pause();
    EXPECT_EQ(f.model->status(), "正在处理最后一句…");
    EXPECT_TRUE(f.model->isDraining());
    // Capture stops as soon as draining begins, before the relay has answered. The count is a
    // lower bound because the clean-up at the end stops capture again.
    EXPECT_GE(f.capture->stops, 1);
    ASSERT_TRUE(f.runUntil([&] { return f.wire->textCount(R"({"t":"finish"})") == 1; }));
    f.relay(R"({"t":"done"})");
    ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }));
    EXPECT_EQ(f.model->status(), "已暂停");
    EXPECT_TRUE(f.model->paused());
    // Three completed segments plus the one that was still open, which is filed with its source
    // text although it never became final.
    ASSERT_EQ(f.model->captions().size(), 4);
    EXPECT_EQ(f.model->captions()[3].original, "Still open");
    EXPECT_TRUE(f.wire->cancelled) << "the connection is closed at the end";

    // The lesson files alone hold every caption shown, the one finished while the run drained
    // included, and so does an archive exported right after.
    QList<Lesson> onDisk = f.lessonsOnDisk();
    // The four captions split as one in Maths, one in Physics and two in the lesson for
    // unscheduled time.
    EXPECT_EQ(captionsIn(onDisk), 4);
    EXPECT_EQ(captionsIn(f.lessonsInArchive()), 4);
    ASSERT_EQ(onDisk.size(), 3);
    EXPECT_EQ(onDisk[0].name, "Maths");
    EXPECT_EQ(onDisk[0].date, monday(9, 1)) << "dated by its first caption";
    EXPECT_EQ(onDisk[0].direction, "英式英语 → 简体中文");
    EXPECT_EQ(onDisk[1].name, "Physics");
    EXPECT_EQ(onDisk[2].name, "未排课");
    EXPECT_EQ(onDisk[2].captions.size(), 2);

    // Continue: a new ticket and relay session fill the same lessons.
    auto again = f.start({true, false, {}}, {}, schedule);
    ASSERT_TRUE(f.runUntil([&] { return f.ticketsAsked.size() == 2; }, 100));
    ASSERT_TRUE(f.waitConnected());
    // A ready message that names no languages is accepted, because absent languages do not count
    // as a mismatch.
    f.relay(R"({"t":"ready"})");
    ASSERT_TRUE(f.runUntil([&] { return f.model->listening(); }));
    EXPECT_FALSE(f.model->paused());
    // Offsets restart with the new relay session, so start 0 means the time of this continued run.
    // The clock has not yet reached 9:01, which is why this caption later sorts ahead of "Good
    // morning.".
    f.relay(R"({"t":"src","text":"Back.","final":true,"segment":1,"start":0})");
    f.relay(R"({"t":"dst","text":"回来了。","final":true,"segment":1,"start":0})");
    ASSERT_EQ(f.model->captions().size(), 5);
    EXPECT_EQ(captionsIn(f.lessonsInArchive()), 5) << "an export during a session holds it too";

    // Stop without done: the drain gives up after 9 s and the open segment is still kept.
    f.relay(R"({"t":"src","text":"Last words","segment":2,"start":5000})");
    f.model->stop();
    EXPECT_TRUE(f.model->hideLiveTranscript());
    ASSERT_TRUE(f.runUntil([&] { return f.wire->textCount(R"({"t":"finish"})") == 1; }));
    // The wait is expected to fail: after 8 s the run must still be busy. The next wait adds 2 s,
    // so the 9 s limit falls inside it.
    ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }, 8000) == false)
        << "still draining before 9 s";
    ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }, 2000));
    EXPECT_EQ(f.model->status(), "准备就绪");
    ASSERT_EQ(f.model->captions().size(), 6);
    EXPECT_EQ(f.model->captions()[0].original, "Back.") << "in time order";
    EXPECT_EQ(f.model->captions()[1].original, "Last words");
    // Giving up on the drain is a normal end, so it leaves no error text.
    EXPECT_TRUE(f.model->error().isEmpty());
    onDisk = f.lessonsOnDisk();
    EXPECT_EQ(captionsIn(onDisk), 6);
    EXPECT_EQ(captionsIn(f.lessonsInArchive()), 6);
    ASSERT_EQ(onDisk.size(), 3) << "the continued session went on in the same lessons";
    // "Back.", "Last words" and "Good morning." all lie before 9:45, so the first lesson holds
    // three of the six.
    ASSERT_EQ(onDisk[0].captions.size(), 3);
    EXPECT_EQ(onDisk[0].captions[0].original, "Back.");
    EXPECT_EQ(onDisk[0].captions[1].original, "Last words");
}

// One row of the failure table. The act function starts a run and pushes it to the point of
// failure; expected is the exact error text, empty when the run should end quietly.
struct FailureCase {
    const char* name;
    std::function<void(ModelFixture&)> act;
    QString expected;
};

// Runs the rows one by one with a new fixture for each, then applies the same end checks: not
// listening, no draft left, a resting status and capture stopped.
TEST(ProfessionalRun, EveryFailureLeavesItsTextAndEndsReady) {
    const FailureCase cases[] = {
        {"no source",
         [](ModelFixture& f) {
             // The two flags select the microphone and the computer's sound. With neither set
             // there is nothing to record, and with both set, as in the next case, the run is
             // refused too.
             auto t = f.start({false, false, {}});
         },
         "无法继续：" + AudioInputIssue::unavailable().description()},
        {"both sources",
         [](ModelFixture& f) {
             auto t = f.start({true, true, {}});
         },
         "无法继续：专业同传一次只能使用一个音频来源，请关闭麦克风或电脑声音其中之一。"},
        {"ticket fails",
         [](ModelFixture& f) {
             // Calls the model directly so that the case can supply its own ticket function, one
             // that fails with a timeout.
             auto t = f.model->runProfessional(
                 ModelFixture::request("en", "zh", {true, false, {}}),
                 [](CancellationToken) -> QCoro::Task<ServiceResult<QString>> {
                     co_return ServiceResult<QString>(
                         ServiceError::of(ServiceError::Kind::timeout));
                 });
         },
         "无法继续：" + ServiceError::of(ServiceError::Kind::timeout).description()},
        {"never ready",
         [](ModelFixture& f) {
             auto t = f.start();
             // This case waits up to 21 s by itself, because the shared wait in the loop below
             // allows just 12 s more.
             f.runUntil([&] { return !f.model->busy(); }, 21000);
         },
         notReady},
        {"relay error before ready",
         [](ModelFixture& f) {
             auto t = f.start();
             f.waitConnected();
             // Before ready the relay's own message is replaced by the general text. The same kind
             // of message while listening is shown as the relay worded it.
             f.relay(R"({"t":"error","message":"ticket expired"})");
         },
         notReady},
        {"connection refused",
         [](ModelFixture& f) {
             auto t = f.start();
             f.waitConnected();
             f.wire->fail("Connection refused");
         },
         notReady},
        {"ready with other languages",
         [](ModelFixture& f) {
             auto t = f.start();
             f.waitConnected();
             // One differing language is enough to refuse the session; the target is left out here
             // and does not matter.
             f.relay(R"({"t":"ready","source":"fr"})");
         },
         notReady},
        {"stop while waiting for ready",
         [](ModelFixture& f) {
             auto t = f.start();
             f.waitConnected();
             // Stopping at this stage does leave an error text, unlike stopping while the ticket
             // is still being fetched, which ends without one.
             f.model->stop();
         },
         notReady},
        {"capture warning",
         [](ModelFixture& f) {
             // Must be set before the run starts, because capture opens once ready arrives. Of the
             // two warnings, the first alone reaches the error text.
             f.capture->warnings = {"麦克风不可用", "second"};
             auto t = f.start();
             f.waitConnected();
             f.relay(R"({"t":"ready"})");
         },
         "无法继续：麦克风不可用"},
        {"relay error while listening",
         [](ModelFixture& f) {
             auto t = f.startListening();
             // Once the run listens, errors appear without the prefix used for runs that could not
             // start.
             f.relay(R"({"t":"error","message":"配额已用完"})");
         },
         "配额已用完"},
        {"relay error without message while listening",
         [](ModelFixture& f) {
             auto t = f.startListening();
             f.relay(R"({"t":"error"})");
         },
         "专业同传中断，请重新开始。"},
        {"connection lost while listening",
         [](ModelFixture& f) {
             auto t = f.startListening();
             f.wire->fail("Remote host closed the connection");
         },
         "Remote host closed the connection"},
        {"backlog overflow while listening",
         [](ModelFixture& f) {
             auto t = f.startListening();
             // 40000 samples of 16 bits are 80000 bytes. At 2560 bytes for each 80 ms frame that
             // is 31.25 frames, or 2.5 s of audio handed over at once, which is more than the
             // connection may hold back.
             std::vector<float> samples(40000, 0.1f);
             f.capture->sink(AudioBuffer::fromFloats(ProfessionalAudio::format(), samples.data(),
                                                     qsizetype(samples.size())));
         },
         "音频连接积压，请检查网络后重新开始。"},
        {"languages changed after ready",
         [](ModelFixture& f) {
             auto t = f.startListening();
             // A repeated ready is checked against the chosen languages again, so a relay that
             // changes the target mid-session stops the run.
             f.relay(R"({"t":"ready","target":"ja"})");
         },
         "服务器确认的语言与所选语言不一致，已停止。"},
        {"pause",
         [](ModelFixture& f) {
             auto t = f.startListening();
             f.model->pause();
         },
         ""},
    };
    for (const FailureCase& c : cases) {
        ModelFixture f;
        // The task is a local of act and is gone when act returns, yet the run goes on against
        // this fixture. That is why the fixture has to live until busy clears.
        c.act(f);
        // 12 s leaves room for the pause case, where no done message comes and the drain lasts its
        // full 9 s.
        ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }, 12000)) << c.name;
        EXPECT_EQ(f.model->error(), c.expected) << c.name;
        EXPECT_FALSE(f.model->listening()) << c.name;
        EXPECT_TRUE(f.model->drafts().isEmpty()) << c.name;
        EXPECT_EQ(f.model->status(), f.model->paused() ? "已暂停" : "准备就绪") << c.name;
        // This holds even for cases that never opened capture, because the clean-up stops it
        // regardless of how far the run got.
        EXPECT_GE(f.capture->stops, 1) << c.name << ": the clean-up stops capture";
    }
}

// Ends and refusals that must leave no error text: a second start, a stop before there is a
// connection, and a relay that finishes by itself.
TEST(ProfessionalRun, QuietEndsAndGuards) {
    {
        // A start while busy changes nothing.
        ModelFixture f;
        auto t = f.startListening();
        auto second = f.start();
        // The count stays at one because the second start returns before asking for a ticket, and
        // the running session keeps its status.
        EXPECT_EQ(f.ticketsAsked.size(), 1u);
        EXPECT_EQ(f.model->status(), "正在听 · 专业同传");
    }
    {
        // Stop while the ticket is being fetched: no connection, no text.
        ModelFixture f;
        std::function<void()> release;
        bool released = false;
        auto t =
            f.model->runProfessional(ModelFixture::request("en", "zh", {false, true, {}}),
                                     [&](CancellationToken) -> QCoro::Task<ServiceResult<QString>> {
                                         // The ticket function ignores its cancellation token and
                                         // sleeps on the fixture's clock, so the ticket arrives
                                         // after the stop below.
                                         co_await f.clock->sleep(std::chrono::milliseconds(500));
                                         released = true;
                                         co_return ServiceResult<QString>(QStringLiteral("late"));
                                     });
        f.model->stop();
        ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }));
        // The run waited for the late ticket and then dropped it, which the missing wire confirms.
        EXPECT_TRUE(released);
        EXPECT_FALSE(f.wire) << "no client was made";
        EXPECT_TRUE(f.model->error().isEmpty());
    }
    {
        // Only the computer's sound: the playback stream is opened, captions say so.
        ModelFixture f;
        auto t = f.startListening({false, true, {}});
        EXPECT_TRUE(f.capture->playbackOpened);
        EXPECT_FALSE(f.capture->microphoneOpened);
        f.relay(R"({"t":"src","text":"a","final":true,"start":2500})");
        // Neither message has a segment key, so the two are paired by their equal start of 2500.
        f.relay(R"({"t":"dst","text":"甲","final":true,"start":2500})");
        ASSERT_EQ(f.model->captions().size(), 1);
        EXPECT_EQ(f.model->captions()[0].source, CaptionSource::playback);
        EXPECT_FALSE(f.model->captions()[0].endTime) << "end 0 gives no end time";
        // A relay done ends the session at once, without the drain wait.
        f.relay(R"({"t":"done"})");
        ASSERT_TRUE(f.runUntil([&] { return !f.model->busy(); }, 500));
        EXPECT_EQ(f.model->status(), "准备就绪");
        // Late messages of the ended run change nothing.
        auto wire = f.wire;
        // While the run was listening this message would have set the error text, so an error that
        // stays empty shows the ended run no longer reacts to its wire.
        wire->receive(R"({"t":"error","message":"late"})");
        f.settle();
        EXPECT_TRUE(f.model->error().isEmpty());
    }
}

// The draft shown belongs to the segment with the newest start. Completing an older segment must
// not replace it, and completing the newest must clear it.
TEST(ProfessionalRun, CompletedSegmentRepublishesTheNewestOpenDraft) {
    ModelFixture f;
    auto t = f.startListening();
    f.relay(R"({"t":"src","text":"old","segment":1,"start":1000})");
    f.relay(R"({"t":"src","text":"new","segment":2,"start":2000})");
    // 50 ms is past the 45 ms publishing delay, so the draft for both partial messages is out.
    f.clock->advance(std::chrono::milliseconds(50));
    EXPECT_EQ(f.model->drafts().value(CaptionSource::microphone).original, "new");
    // Completing the older one keeps the newest open segment as the draft.
    f.relay(R"({"t":"src","text":"old.","final":true,"segment":1,"start":1000})");
    f.relay(R"({"t":"dst","text":"旧。","final":true,"segment":1,"start":1000})");
    EXPECT_EQ(f.model->drafts().value(CaptionSource::microphone).original, "new");
    // Completing the newest leaves no draft although nothing else is open.
    f.relay(R"({"t":"src","text":"new.","final":true,"segment":2,"start":2000})");
    f.relay(R"({"t":"dst","text":"新。","final":true,"segment":2,"start":2000})");
    EXPECT_TRUE(f.model->drafts().isEmpty());
    EXPECT_EQ(f.model->captions().size(), 2);
}

// Capture and reader are created outside the fixture so their stop counts can still be read after
// the model is gone.
TEST(ProfessionalRun, DestroyingTheModelStopsCaptureAndSpeech) {
    auto capture = std::make_shared<support::FakeCapture>();
    auto reader = std::make_shared<support::FakeReader>();
    {
        ModelFixture f;
        f.capture = capture;
        // Replaces the fixture's own model. The fixture's capture pointer has to be changed as
        // well, so that its helpers and the new model work with the same object.
        f.model = std::make_unique<CaptionModel>(f.folder, std::nullopt, capture, reader);
        // A model without a transport factory would open a real WebSocket, so the new one needs
        // the fake before it starts.
        f.model->setRelayTransportFactory([&f] {
            f.wire = std::make_shared<support::FakeRelayTransport::Wire>();
            return std::make_unique<support::FakeRelayTransport>(f.wire);
        });
        auto t = f.startListening();
        // Counts are taken once the run is listening, so the checks below measure what destruction
        // adds: exactly one stop for each.
        const int stopsBefore = capture->stops;
        const int readerStops = reader->stops;
        f.model.reset();
        EXPECT_EQ(capture->stops, stopsBefore + 1);
        EXPECT_EQ(reader->stops, readerStops + 1);
        // The clock belongs to the fixture, so the run has to be woken inside this scope, after
        // the model is reset and before the fixture goes.
        f.clock->advance(std::chrono::seconds(1)); // the suspended run wakes and leaves quietly
        f.settle();
    }
}

} // namespace
} // namespace parvane
