/*
 * Checks how LiveTranscript sorts captions and drafts into lanes by source and joins their texts
 * into paragraphs, and that LiveTranscriptLanes, which is kept from one transcript to the next,
 * gives the same lanes. A transcript is built from a caption list, a draft map, a language pair
 * label, the side to show and a flag that turns text on. The fixture supplies one small session,
 * and the tests compare lanes by caption id and by exact text. The session test changes one shared
 * state step by step, so its steps depend on their order.
 */
#include "display/LiveTranscript.h"

#include "display/LiveTranscriptLanes.h"
#include "workspace/InterfaceText.h"

#include <functional>
#include <gtest/gtest.h>

namespace parvane {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// A new random id for each call lets the tests tell captions apart by id even when their texts are
// equal. Without a target language the caption carries no code, and the joining of texts then has
// to go by the pair label.
Caption caption(const char* original, const char* translation, std::optional<CaptionSource> source,
                double time, std::optional<QString> targetLanguage = std::nullopt) {
    Caption c;
    c.id = QUuid::createUuid();
    c.time = Date{time};
    c.original = u(original);
    c.translation = u(translation);
    c.source = source;
    c.targetLanguage = std::move(targetLanguage);
    return c;
}

// English to Simplified Chinese: with this label original texts are joined with spaces and
// translated ones without.
const QString english = QString::fromUtf8("英式英语 → 简体中文");

// Keeps the order of the list, so comparing two results checks both membership and order.
QList<QUuid> ids(const QList<Caption>& captions) {
    QList<QUuid> out;
    for (const Caption& c : captions)
        out.append(c.id);
    return out;
}

// One session shared by the tests: confirmed captions at times 1 to 4 from the microphone, no
// source, playback and the microphone again, and one draft for each source. The playback draft has
// time 8 and the microphone draft 9, although the map lists them the other way round, so sorting
// by time shows. The first two originals lack a full stop on purpose of the text checks.
class LiveTranscriptTest : public ::testing::Test {
protected:
    Caption mic1 = caption("Good morning,", "早上好，", CaptionSource::microphone, 1);
    Caption old = caption("Old one", "旧的", std::nullopt, 2);
    Caption play1 = caption("The video says", "视频说", CaptionSource::playback, 3);
    Caption mic2 = caption("Open your books.", "打开书。", CaptionSource::microphone, 4);
    Caption micDraft = caption("and turn", "然后翻到", CaptionSource::microphone, 9);
    Caption playDraft = caption("page ten", "", CaptionSource::playback, 8);
    QList<Caption> captions{mic1, old, play1, mic2};
    QMap<CaptionSource, Caption> drafts{{CaptionSource::microphone, micDraft},
                                        {CaptionSource::playback, playDraft}};
};

TEST_F(LiveTranscriptTest, LanesGroupBySource) {
    const LiveTranscript transcript(captions, drafts, english, TranscriptLanguage::original, false);
    EXPECT_EQ(ids(transcript.all().captions), ids(captions));
    EXPECT_EQ(ids(transcript.all().drafts), (QList<QUuid>{playDraft.id, micDraft.id}))
        << "drafts sorted by time";
    // A caption without a source belongs to this lane and to all(), and to neither source lane.
    EXPECT_EQ(ids(transcript.unknown().captions), QList<QUuid>{old.id});
    EXPECT_TRUE(transcript.unknown().drafts.isEmpty());
    EXPECT_EQ(ids(transcript.lane(CaptionSource::microphone).captions),
              (QList<QUuid>{mic1.id, mic2.id}));
    EXPECT_EQ(ids(transcript.lane(CaptionSource::microphone).drafts), QList<QUuid>{micDraft.id});
    EXPECT_EQ(ids(transcript.lane(CaptionSource::playback).captions), QList<QUuid>{play1.id});
    for (const auto& lane :
         {transcript.all(), transcript.unknown(), transcript.lane(CaptionSource::playback)})
        EXPECT_EQ(lane.text, QString()) << "no text without includesText";
    EXPECT_EQ(transcript.separatedText(), QString());
}

TEST_F(LiveTranscriptTest, TextsOfEachSide) {
    // Confirmed sentences get a proper end: "Good morning," becomes "Good morning." and "Old one"
    // gains a full stop. The drafts follow in time order just as they stand, "page ten" before
    // "and turn", with no end mark.
    const LiveTranscript original(captions, drafts, english, TranscriptLanguage::original, true);
    EXPECT_EQ(original.all().text,
              u("Good morning. Old one. The video says. Open your books. page ten and turn"));
    EXPECT_EQ(original.lane(CaptionSource::playback).text, u("The video says. page ten"));

    const LiveTranscript translated(captions, drafts, english, TranscriptLanguage::translated,
                                    true);
    EXPECT_EQ(translated.all().text, u("早上好。旧的。视频说。打开书。然后翻到"))
        << "an untranslated draft adds nothing; compact drafts join without space";
    // The playback draft has no translation yet, so only the confirmed sentence is left in this
    // lane.
    EXPECT_EQ(translated.lane(CaptionSource::playback).text, u("视频说。"));
}

TEST_F(LiveTranscriptTest, DraftSeparatorFollowsDraftLanguage) {
    // No confirmed caption has a code; the drafts say Japanese, so they join without a space,
    // while the paragraph itself goes by the pair label (Chinese, also compact).
    Caption a = caption("x", "はい", CaptionSource::microphone, 1, u("ja"));
    // Both drafts carry the code, so the language of the drafts is clear although the caption list
    // is empty.
    Caption b = caption("y", "いいえ", CaptionSource::playback, 2, u("ja"));
    const LiveTranscript transcript({},
                                    {{CaptionSource::microphone, a}, {CaptionSource::playback, b}},
                                    u("unknown label"), TranscriptLanguage::translated, true);
    EXPECT_EQ(transcript.all().text, u("はいいいえ"));
}

TEST_F(LiveTranscriptTest, SeparatedTextBlocks) {
    const QString mic = label(CaptionSource::microphone);
    const QString play = label(CaptionSource::playback);
    const LiveTranscript onlyPlayback({play1}, {}, english, TranscriptLanguage::original, true);
    EXPECT_EQ(onlyPlayback.separatedText(), play + u("\nThe video says."));

    const LiveTranscript every(captions, {}, english, TranscriptLanguage::original, true);
    // The blocks come in a fixed order, microphone, playback, then captions without a source. Each
    // is a label line followed by its paragraph, with one blank line between blocks and nothing
    // after the last.
    EXPECT_EQ(every.separatedText(), mic + u("\nGood morning. Open your books.\n\n") + play +
                                         u("\nThe video says.\n\n") + L("早期字幕 · 来源未标注") +
                                         u("\nOld one."));

    // A caption holding only an ellipsis adds no text, so the microphone lane has a caption but an
    // empty paragraph.
    const LiveTranscript empty({caption("…", "", CaptionSource::microphone, 1), play1}, {}, english,
                               TranscriptLanguage::original, true);
    EXPECT_EQ(empty.lane(CaptionSource::microphone).text, QString());
    EXPECT_EQ(empty.separatedText(), play + u("\nThe video says."))
        << "a lane without text has no block";
}

// The kept lanes must read exactly as freshly built ones through a session: drafts rewritten,
// sentences confirmed, a late translation, the side and the pair label switched, and a feed
// that hands out an equal but unshared list.
TEST_F(LiveTranscriptTest, KeptLanesMatchFreshLanesThroughASession) {
    // One change to the session. The arguments are the captions, the drafts, the pair label, the
    // shown side and the text flag, and a step touches only what it needs.
    struct Step {
        const char* what;
        std::function<void(QList<Caption>&, QMap<CaptionSource, Caption>&, QString&,
                           TranscriptLanguage&, bool&)>
            change;
    };
    Caption late = caption("Photosynthesis needs light", "", CaptionSource::playback, 5);
    // The steps build on each other: "late translation" edits the last caption, which must be the
    // one the step before it appended. "draft confirmed" moves the draft into the list with its id
    // unchanged. The unshared list is copied element by element, so it has storage of its own and
    // can be recognised as equal only by its values.
    const QList<Step> steps = {
        {"first look", [](auto&, auto&, auto&, auto&, auto&) {}},
        {"draft grows",
         [&](auto&, auto& d, auto&, auto&, auto&) {
             d[CaptionSource::microphone].original += u(" to page");
             d[CaptionSource::microphone].translation += u("第");
         }},
        {"draft confirmed", [&](auto& c, auto& d, auto&, auto&,
                                auto&) { c.append(d.take(CaptionSource::microphone)); }},
        {"untranslated caption", [&](auto& c, auto&, auto&, auto&, auto&) { c.append(late); }},
        {"late translation",
         [&](auto& c, auto&, auto&, auto&, auto&) { c.last().translation = u("光合作用需要光"); }},
        {"draft shares a confirmed id",
         [&](auto& c, auto& d, auto&, auto&, auto&) {
             // Same id as a confirmed caption but a longer text, so lanes that told captions apart
             // by id alone would show the wrong one.
             Caption again = c.first();
             again.original += u(" again");
             d[CaptionSource::microphone] = again;
         }},
        {"side switched",
         [](auto&, auto&, auto&, auto& l, auto&) { l = TranscriptLanguage::original; }},
        {"label switched", [](auto&, auto&, auto& dir, auto&, auto&) { dir = u("unknown label"); }},
        {"text off", [](auto&, auto&, auto&, auto&, auto& text) { text = false; }},
        {"text on", [](auto&, auto&, auto&, auto&, auto& text) { text = true; }},
        {"equal list, not shared",
         [](auto& c, auto&, auto&, auto&, auto&) { c = QList<Caption>(c.begin(), c.end()); }},
        {"all drafts gone", [](auto&, auto& d, auto&, auto&, auto&) { d.clear(); }},
        {"captions cleared", [](auto& c, auto&, auto&, auto&, auto&) { c.clear(); }},
    };
    QList<Caption> list = captions;
    QMap<CaptionSource, Caption> draftMap = drafts;
    QString direction = english;
    TranscriptLanguage language = TranscriptLanguage::translated;
    bool includesText = true;
    // Must outlive the loop: what it keeps from one step is exactly what could be out of date in
    // the next.
    LiveTranscriptLanes kept;
    for (const Step& step : steps) {
        step.change(list, draftMap, direction, language, includesText);
        const LiveTranscript transcript(list, draftMap, direction, language, includesText);
        // Ids are compared first because they make a short failure message; the whole captions
        // then catch a changed text under the same id. The step's name tells which change broke
        // the match.
        auto same = [&](const LiveTranscript::Lane& a, const LiveTranscript::Lane& b) {
            EXPECT_EQ(ids(a.captions), ids(b.captions)) << step.what;
            EXPECT_EQ(a.captions, b.captions) << step.what;
            EXPECT_EQ(a.drafts, b.drafts) << step.what;
            EXPECT_EQ(a.text, b.text) << step.what;
            EXPECT_EQ(a.settledText, b.settledText) << step.what;
        };
        same(kept.all(transcript), transcript.all());
        same(kept.unknown(transcript), transcript.unknown());
        for (CaptionSource source : allCaptionSources)
            same(kept.lane(transcript, source), transcript.lane(source));
    }
}

TEST_F(LiveTranscriptTest, TextContinuesTheSettledParagraph) {
    const LiveTranscript transcript(captions, drafts, english, TranscriptLanguage::original, true);
    const LiveTranscript::Lane all = transcript.all();
    // The settled part holds the confirmed sentences only. The full text goes on from it with "
    // page ten and turn", so the settled part has to be an exact prefix.
    EXPECT_EQ(all.settledText, u("Good morning. Old one. The video says. Open your books."));
    EXPECT_TRUE(all.text.startsWith(all.settledText));
}

} // namespace
} // namespace parvane
