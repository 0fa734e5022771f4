// The store's lesson encoder reuses the text of captions unchanged since its last lesson; its
// output must be exactly what encoding the lesson afresh gives, whatever changed in between.
#include "records/LessonEncoder.h"

#include "RecordTestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::support;

// Runs one LessonEncoder through a chain of edits to a single lesson and compares its output after
// each edit with Lesson::encode(), which serves as the reference. The steps share state: a change
// stays in the lesson for the steps after it, and the encoder carries over what it kept from the
// previous call. Reordering or dropping steps therefore shifts the indexes later ones use.
TEST(LessonEncoderText, EqualsAFreshEncodingAfterEveryKindOfChange) {
    // The variable hides the helper of the same name from its own initialiser onwards, hence the
    // support:: qualifier.
    Lesson lesson = support::lesson(QStringLiteral("Biology"), Date{100});
    for (int i = 0; i < 6; ++i) {
        Caption held = caption(QStringLiteral("Sentence %1 \"quoted\"").arg(i), Date{100.0 + i},
                               QStringLiteral("第%1句").arg(i));
        held.engine = QStringLiteral("local");
        lesson.captions.append(held);
    }
    Lesson other = support::lesson(QStringLiteral("Maths"), Date{5}, {caption("x", Date{5})});

    struct Step {
        const char* what;
        std::function<void(Lesson&)> change;
    };
    const Step steps[] = {
        {"unchanged", [](Lesson&) {}},
        {"a caption appended", [](Lesson& l) { l.captions.append(caption("new", Date{200})); }},
        {"a caption inserted in the middle",
         [](Lesson& l) { l.captions.insert(2, caption("between", Date{101.5})); }},
        {"a caption inserted first",
         [](Lesson& l) { l.captions.prepend(caption("first", Date{1})); }},
        {"a translation revised",
         [](Lesson& l) { l.captions[3].translation = QStringLiteral("改"); }},
        {"an engine set to an equal text",
         [](Lesson& l) { l.captions[3].engine = QStringLiteral("local"); }},
        {"a language added",
         [](Lesson& l) { l.captions[1].sourceLanguage = QStringLiteral("en"); }},
        {"a time moved by the smallest step",
         [](Lesson& l) {
             // Moves the time to the next representable double, so a reuse check with any
             // tolerance would keep the old text.
             l.captions[4].time.seconds = std::nextafter(l.captions[4].time.seconds, 1e9);
         }},
        {"a time of 0 becoming -0",
         [](Lesson& l) {
             // 0.0 and -0.0 compare equal with ==, though their signs differ. The next step takes
             // captions[1] from -0.0 to 0.0, a change that a plain == on the time cannot see.
             l.captions[0].time = Date{0.0};
             l.captions[1].time = Date{-0.0};
         }},
        {"the -0 becoming 0 again", [](Lesson& l) { l.captions[1].time = Date{0.0}; }},
        {"an end time added", [](Lesson& l) { l.captions[5].endTime = Date{300}; }},
        {"a source added", [](Lesson& l) { l.captions[5].source = CaptionSource::playback; }},
        {"a caption removed", [](Lesson& l) { l.captions.removeAt(2); }},
        {"two captions removed", [](Lesson& l) { l.captions.remove(1, 2); }},
        {"the last caption removed", [](Lesson& l) { l.captions.removeLast(); }},
        {"two captions swapped", [](Lesson& l) { l.captions.swapItemsAt(0, 1); }},
        {"a caption replaced by one of another id",
         [](Lesson& l) { l.captions[2] = caption("other", l.captions[2].time); }},
        {"the lesson renamed and deleted",
         [](Lesson& l) {
             l.name = QStringLiteral("Renamed");
             l.deletedAt = Date{400};
         }},
        {"all captions removed", [](Lesson& l) { l.captions.clear(); }},
        {"captions again", [](Lesson& l) { l.captions = {caption("again", Date{500})}; }},
    };
    // Declared outside the loop: a new encoder for each step would have no earlier text to reuse.
    LessonEncoder encoder;
    for (const Step& step : steps) {
        step.change(lesson);
        EXPECT_EQ(encoder.encode(lesson), lesson.encode()) << step.what;
        // Another lesson in between, and the first one again.
        if (std::string_view(step.what) == "a caption removed") {
            EXPECT_EQ(encoder.encode(other), other.encode());
            EXPECT_EQ(encoder.encode(lesson), lesson.encode()) << "after another lesson";
        }
    }
}
