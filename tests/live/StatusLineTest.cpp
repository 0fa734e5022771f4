// The status line beside the activity dot shows its whole text in every interface language and
// in every state of a session, at the width of a narrow window.
#include "LiveFixture.h"
#include "records/Lesson.h"
#include "workspace/InterfaceText.h"

#include <QLabel>

namespace parvane {
namespace {

using support::LiveFixture;

class StatusLine : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        relay.setReadyMessage(message({{"t", "ready"}}));
        relay.scriptAfterFinish({{5, message({{"t", "done"}})}});
        // The live page of the smallest main window, beside the expanded sidebar.
        page->resize(780 - 175, 560);
        page->show();
    }
    void TearDown() override {
        store.remove("parvaneInterfaceLanguage");
        QCoreApplication::processEvents();
    }

    void speak(const char* language) {
        store.setString("parvaneInterfaceLanguage", language);
        QCoreApplication::processEvents();
    }
    // The line shows the whole status, in a box as wide as the text.
    void expectWhole(const char* state, const char* language) {
        settle();
        QLabel* line = page->statusLine();
        const QString status = LL(model->status());
        EXPECT_EQ(line->text().toStdString(), status.toStdString()) << state << ", " << language;
        EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(status))
            << state << ", " << language << ": " << status.toStdString();
    }
};

TEST_F(StatusLine, EveryStateShowsItsWholeTextInEveryLanguage) {
    const char* languages[] = {"zh-Hans", "en-GB", "zh-Hant"};
    const auto each = [&](const char* state) {
        for (const char* language : languages) {
            speak(language);
            expectWhole(state, language);
        }
    };
    each("idle");
    listenProfessional();
    each("listening");
    model->pause();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    each("paused");
    model->stop();
    ASSERT_TRUE(runUntil([&] { return !model->busy(); }));
    Lesson lesson;
    lesson.id = QUuid::createUuid();
    lesson.name = QStringLiteral("Biology");
    lesson.direction = QStringLiteral("英语 → 中文");
    page->session().continueFromHistory(lesson);
    each("earlier lesson loaded");
}

} // namespace
} // namespace parvane
