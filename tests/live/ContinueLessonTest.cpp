// "继续识别" on a history record loads the lesson onto the live page: both language boxes show
// the lesson's languages, whichever form of their codes the lesson and the on-device lists
// hold, and the lesson field shows the lesson's name from its start.
#include "LiveFixture.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveControls.h"
#include "records/Lesson.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>

namespace parvane {
namespace {

using support::LiveFixture;

class ContinueLesson : public LiveFixture {
protected:
    void SetUp() override {
        Preferences::write(store, Preferences::captureMicrophone, true);
        Preferences::write(store, Preferences::captureSystemAudio, false);
        LocalLanguageStore::shared().setLists({{"zh-Hans", "简体中文"},
                                               {"es-Latn-ES", "西班牙语（西班牙）"},
                                               {"en-GB", "英语（英国）"}},
                                              {{"en-US", "英语（美国）"},
                                               {"es-ES", "西班牙语（西班牙）"},
                                               {"zh-CN", "中文（中国）"}});
        page->resize(780 - 175, 560);
        page->show();
    }

    static Lesson lesson(const QString& name, std::optional<QString> source,
                         std::optional<QString> target, const QString& direction) {
        Lesson made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.direction = direction;
        made.sourceLanguage = std::move(source);
        made.targetLanguage = std::move(target);
        return made;
    }
};

TEST_F(ContinueLesson, BothBoxesShowTheLessonsLanguagesWhateverFormTheirCodesTake) {
    const struct {
        const char* what;
        const char* engine;
        std::optional<QString> source;
        std::optional<QString> target;
        const char* direction;
        const char* sourceShown;
        const char* targetShown;
    } cases[] = {
        {"short codes, on-device", "local", "en", "es", "英语 → 西班牙语", "英语（美国）",
         "西班牙语（西班牙）"},
        {"region codes, on-device", "local", "es-MX", "zh-Hans-CN", "西班牙语 → 中文",
         "西班牙语（西班牙）", "简体中文"},
        {"codes from the label only, on-device", "local", std::nullopt, std::nullopt,
         "英语 → 西班牙语", "英语（美国）", "西班牙语（西班牙）"},
        {"short codes, professional", "professional", "en", "es", "英语 → 西班牙语", "英语",
         "西班牙语"},
    };
    for (const auto& c : cases) {
        Preferences::write(store, Preferences::translationEngine, QString::fromUtf8(c.engine));
        page->session().continueFromHistory(
            lesson(QStringLiteral("Biology"), c.source, c.target, QString::fromUtf8(c.direction)));
        settle();
        LanguageControls* controls = page->languageControls();
        EXPECT_EQ(controls->sourcePicker()->currentText().toStdString(), c.sourceShown) << c.what;
        EXPECT_EQ(controls->targetPicker()->currentText().toStdString(), c.targetShown) << c.what;
        model->stop();
    }
}

TEST_F(ContinueLesson, TheLessonFieldShowsTheNameFromItsStart) {
    const QString name =
        QStringLiteral("Year 12 Biology: photosynthesis and cellular respiration revision");
    page->session().continueFromHistory(
        lesson(name, QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("英语 → 中文")));
    settle();
    QLineEdit* field = page->languageControls()->lessonField();
    ASSERT_EQ(field->text(), name);
    ASSERT_GT(field->fontMetrics().horizontalAdvance(name), field->width())
        << "the name is long enough to scroll";
    // It is drawn as a field of its size showing the name from its start.
    QLineEdit start(name);
    start.setFont(field->font());
    start.setFixedSize(field->size());
    start.setCursorPosition(0);
    start.setEnabled(field->isEnabled());
    const auto picture = [](QWidget* widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(picture(field), picture(&start));
    EXPECT_EQ(field->cursorPosition(), 0);
}

// A name that fits the widest the field grows to shows whole, typed or from a continued lesson,
// also once the focus has left the field (as a start does, which then locks it); the field is
// never narrower than its prompt.
TEST_F(ContinueLesson, ALessonNameThatFitsShowsWholeTypedOrContinued) {
    LanguageControls* controls = page->languageControls();
    QLineEdit* field = controls->lessonField();
    const auto room = [field] {
        QStyleOptionFrame frame;
        frame.initFrom(field);
        frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
        const QRect contents =
            field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field);
        const QMargins margins = field->textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
    };
    const struct {
        const char* what;
        bool typed;
        QString name;
    } cases[] = {
        {"typed, wider than the prompt", true, QStringLiteral("Chemistry 化学")},
        {"continued, wider than the prompt", false, QStringLiteral("Chemistry 化学")},
        {"typed, narrower than the prompt", true, QStringLiteral("化学")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.typed) {
            page->activateWindow();
            field->setFocus();
            field->clear();
            field->insert(c.name); // as an input method commits it

            page->controls()->captureButton()->setFocus();
        } else {
            page->session().continueFromHistory(lesson(
                c.name, QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("英语 → 中文")));
        }
        settle();
        ASSERT_EQ(field->text(), c.name);
        EXPECT_LE(field->fontMetrics().horizontalAdvance(c.name), room());
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), room());
        EXPECT_EQ(field->cursorPosition(), 0);
        model->stop();
    }
}

// A listed lesson whose file cannot be read any more is not continued: the model says why,
// and nothing of the lesson is taken, so the next start does not record a new lesson under
// its name and pair.
TEST_F(ContinueLesson, ALessonWhoseFileCannotBeReadIsNotContinued) {
    Lesson stored = lesson(QStringLiteral("Chemistry"), QStringLiteral("en"), QStringLiteral("es"),
                           QStringLiteral("英语 → 西班牙语"));
    Caption said;
    said.id = QUuid::createUuid();
    said.original = QStringLiteral("Hello.");
    said.translation = QStringLiteral("Hola.");
    stored.captions = {said};
    ASSERT_TRUE(model->store().writeLesson(stored));
    page->session().setLessonName(QStringLiteral("Biology"));
    QFile file(model->store().folder() + QLatin1Char('/') + Lesson::fileName(stored.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not a lesson");
    file.close();

    QSignalSpy shown(&page->session(), &LiveSession::showLiveRequested);
    EXPECT_FALSE(page->session().continueFromHistory(*model->store().find(stored.id)));
    settle();
    EXPECT_TRUE(model->error().startsWith(QString::fromUtf8("读取历史失败：")))
        << model->error().toStdString();
    EXPECT_FALSE(model->continuingLesson());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(page->session().lessonName(), QStringLiteral("Biology"));
    EXPECT_NE(page->session().sessionName(), QStringLiteral("Chemistry"));
    EXPECT_NE(page->session().targetCode(), QStringLiteral("es"));
}

} // namespace
} // namespace parvane
