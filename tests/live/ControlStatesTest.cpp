// What the live page's controls show and allow in each session situation.
#include "LiveFixture.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveControls.h"
#include "support/Wait.h"
#include "workspace/InterfaceText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace parvane {
namespace {

using support::LiveFixture;

// Drives the live page through its session situations and compares what its buttons, pickers and
// menu entries report with an expected row for each. The fixture's relay, sim and speech objects
// hold a start or a run at the wanted point, while preferences are written to the store. shown()
// then reads the widgets into one Shown value. The situations share one page, so each is wound
// back to idle before the next is entered. The other tests cover the audio source choices and the
// lightness of the button icons under two palettes.
struct Shown {
    bool stopVisible, stopEnabled, cancelVisible;
    const char* capture; ///< the capture button's label key
    bool captureEnabled, engineEnabled, languagesEnabled, swapEnabled, sourcesEnabled;
    bool operator==(const Shown&) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison, so a mismatch reads as named
// controls. Each pair is visible/enabled, except capture, which is label key/enabled; the flags
// print as 1 or 0.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "stop " << s.stopVisible << "/" << s.stopEnabled << ", cancel " << s.cancelVisible
               << ", capture " << s.capture << "/" << s.captureEnabled << ", engine "
               << s.engineEnabled << ", languages " << s.languagesEnabled << ", swap "
               << s.swapEnabled << ", sources " << s.sourcesEnabled;
}

class ControlStates : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        relay.setReadyMessage(message({{"t", "ready"}}));
        // isVisible() is false for each child of a page that is not shown itself, so the stop and
        // cancel flags mean something only after this.
        page->show();
    }

    // Reads the controls as they are now, without turning the event loop, so the caller must have
    // let the situation settle. The checks inside are EXPECT ones because an ASSERT cannot be used
    // in a function that returns a value.
    Shown shown() {
        LiveControls* c = page->controls();
        LanguageControls* l = page->languageControls();
        QMenu* sources = c->inputChoices();
        const QList<QAction*> items = sources->actions();
        const QString label = c->captureButton()->text();
        // The label is matched in the current interface language but reported as its Chinese key,
        // which is what the rows hold. Start is the fallback for a label that is neither pause nor
        // continue.
        const char* key = label == L("暂停")       ? "暂停"
                          : label == L("继续翻译") ? "继续翻译"
                                                   : "开始翻译";
        EXPECT_TRUE(items.last()->isEnabled()) << "refreshing devices is always allowed";
        // The lesson field and both pickers must lock together; this is what lets the single
        // languagesEnabled flag, read from the source picker, speak for all three.
        EXPECT_EQ(l->sourcePicker()->isEnabled(), l->lessonField()->isEnabled());
        EXPECT_EQ(l->sourcePicker()->isEnabled(), l->targetPicker()->isEnabled());
        // The order must follow the members of Shown. The last flag joins the first two menu
        // entries, so one disabled entry is enough to make it false.
        return {c->stopButton()->isVisible(),
                c->stopButton()->isEnabled(),
                c->cancelButton()->isVisible(),
                key,
                c->captureButton()->isEnabled(),
                c->engineButton()->isEnabled(),
                l->sourcePicker()->isEnabled(),
                l->swapButton()->isEnabled(),
                items[0]->isEnabled() && items[1]->isEnabled()};
    }
};

TEST_F(ControlStates, EachSituationShowsItsControls) {
    struct Row {
        const char* situation;
        // Runs on an idle page and must leave it in the situation. An ASSERT inside returns from
        // the lambda only, so the row is still compared after a failed step.
        std::function<void()> enter;
        Shown expected;
    };
    // The values follow Shown: stop visible, stop enabled, cancel visible, label, then capture,
    // engine, languages, swap and sources enabled. The idle row starts false, true, false: stop is
    // hidden though enabled, and cancel is hidden.
    const Row rows[] = {
        {"idle", [] {}, {false, true, false, "开始翻译", true, true, true, true, true}},
        {"checking the on-device packs",
         [&] {
             store.setString("translationEngine", "local");
             store.setString("sourceLanguage", "en-GB");
             store.setString("targetLanguage", "zh-CN");
             // With the answers held, the start stays pending in its check, where swap and sources
             // are still open but engine and languages are locked.
             speech->holdAnswers = true;
             page->session().start();
             ASSERT_TRUE(page->session().localPending());
         },
         {false, true, true, "开始翻译", false, false, false, true, true}},
        {"professional run preparing",
         [&] {
             sim.script("POST", "pro/session", sim::SimReply::held());
             page->session().start();
             // One held request shows that the start has got as far as the session call and is
             // waiting there, so the controls are read at a fixed point.
             ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
         },
         {false, false, true, "开始翻译", false, false, false, false, false}},
        {"listening",
         [&] { listenProfessional(); },
         {true, true, false, "暂停", true, false, false, false, false}},
        {"finishing the last sentence after a pause",
         [&] {
             listenProfessional();
             page->session().pauseOrContinue(); // the relay never says "done": the run drains
             settle();
             ASSERT_TRUE(model->busy() && model->stopRequested());
         },
         {true, false, false, "继续翻译", false, false, false, false, false}},
        {"paused",
         [&] {
             // With "done" scripted the run can end after the pause. That separates this row from
             // the draining one: capture and the sources open again, while engine and languages
             // stay locked.
             relay.scriptAfterFinish({{5, message({{"t", "done"}})}});
             listenProfessional();
             page->session().pauseOrContinue();
             ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
         },
         {true, true, false, "继续翻译", true, false, false, false, true}},
        {"earlier lesson loaded",
         [&] {
             // The lesson carries just a name and a language label, and no run is started. The
             // expected values are those of the paused row.
             page->session().continueFromHistory(
                 Lesson::make("Maths", QString::fromUtf8("英式英语 → 简体中文")));
         },
         {true, true, false, "继续翻译", true, false, false, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        // Each situation starts from an idle page.
        page->session().cancelStart();
        // Holding is switched off before the release, so a check asked for afterwards is not held
        // again.
        speech->holdAnswers = false;
        speech->release();
        page->session().stopSession();
        ASSERT_TRUE(runUntil([&] {
            // Replies are released inside the condition, on each pass, because a request may
            // become held while the page is still winding down.
            while (sim.heldCount() > 0)
                sim.releaseHeld(0);
            return !page->session().startPending() && !model->busy();
        }));
        model->prepareRecording();
        while (sim.heldCount() > 0)
            sim.releaseHeld(0);
        // Without this the held session reply of one row would still apply to the next start. The
        // empty relay script likewise takes back the "done" of the paused row.
        sim.clearScripts();
        relay.scriptAfterFinish({});
        // The on-device row writes its own engine and language pair, so all three are set again
        // for each row.
        store.setString("translationEngine", "professional");
        store.setString("sourceLanguage", "en");
        store.setString("targetLanguage", "zh");

        row.enter();
        EXPECT_EQ(shown(), row.expected);
    }
    // The last row gets the same wind-down, so that no start or run is left going when the fixture
    // is torn down.
    page->session().cancelStart();
    speech->release();
    page->session().stopSession();
    runUntil([&] { return !page->session().startPending() && !model->busy(); });
}

TEST_F(ControlStates, NoSourceDisablesTheCaptureButtonAndShowsTheLine) {
    store.setBoolean("captureMicrophone", false);
    store.setBoolean("captureSystemAudioV22", false);
    // Read straight after the writes with no event loop turn between, so the page has to react to
    // the store at once.
    EXPECT_FALSE(page->controls()->captureButton()->isEnabled());
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    const bool lineShown = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->isVisible() && label->text() == L("请至少选择一个音频来源。");
    });
    EXPECT_TRUE(lineShown);
    // Starting through the session bypasses the disabled button; the start itself must refuse when
    // no source is chosen.
    page->session().start();
    EXPECT_FALSE(page->session().pending());
}

TEST_F(ControlStates, MicrophoneChoiceKeepsADisconnectedDevice) {
    struct Row {
        const char* name;
        bool microphone;
        QString stored;
        QList<AudioInputDevice> devices;
        QStringList entries;
        QString checked;
        bool enabled;
    };
    const AudioInputDevice usb{"alsa_input.usb", "USB Mic", 3};
    // The stored identifier is looked up among the devices. "alsa_input.gone" is not in a list
    // holding only "alsa_input.usb", so a third, disconnected entry appears and is checked. Once
    // the stored identifier is "alsa_input.usb", the menu is back to two entries with "USB Mic"
    // checked.
    const Row rows[] = {
        {"system default", true, "", {usb}, {L("系统默认"), "USB Mic"}, L("系统默认"), true},
        {"unplugged device",
         true,
         "alsa_input.gone",
         {usb},
         {L("系统默认"), "USB Mic", L("已断开的麦克风")},
         L("已断开的麦克风"),
         true},
        {"device back", true, "alsa_input.usb", {usb}, {L("系统默认"), "USB Mic"}, "USB Mic", true},
        {"microphone off", false, "", {usb}, {L("系统默认"), "USB Mic"}, L("系统默认"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store.setBoolean("captureMicrophone", row.microphone);
        store.setString("captureMicrophoneUID", row.stored);
        page->setDevices(row.devices);
        QMenu* menu = page->controls()->inputChoices();
        QMenu* choice = menu->actions()[2]->menu();
        ASSERT_TRUE(choice);
        QStringList entries;
        QString checked;
        for (QAction* action : choice->actions()) {
            entries << action->text();
            if (action->isChecked())
                checked = action->text();
        }
        EXPECT_EQ(entries, row.entries);
        EXPECT_EQ(checked, row.checked);
        // Turning the microphone off disables the submenu's own action, while its entries and
        // check mark stay as they were.
        EXPECT_EQ(menu->actions()[2]->isEnabled(), row.enabled);
    }
    // Choosing an entry stores its device.
    store.setBoolean("captureMicrophone", true);
    QMenu* choice = page->controls()->inputChoices()->actions()[2]->menu();
    // The last row left one device listed, so index 0 is the system default and index 1 is "USB
    // Mic". The identifier is stored, not the name shown.
    choice->actions()[1]->trigger();
    EXPECT_EQ(store.string("captureMicrophoneUID"), "alsa_input.usb");
}

} // namespace
} // namespace parvane

namespace parvane {
namespace {

// The mean lightness of the opaque pixels of a button's icon.
int inkLightness(const QAbstractButton* button) {
    const QImage image = button->icon().pixmap(16, 16).toImage();
    long long sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Mostly transparent pixels, such as soft edges, are left out so that they do not
            // shift the mean.
            if (pixel.alpha() > 128) {
                sum += pixel.lightness();
                ++count;
            }
        }
    // An icon without opaque pixels gives -1, outside the 0 to 255 range of a lightness, and
    // avoids a division by zero.
    return count ? int(sum / count) : -1;
}

// The session controls' pictures (stop, cancel, pause, continue, start) are drawn in the text
// colour of the page's palette: light on the dark theme, dark on the light one, never the
// style's dark media pictures whatever the theme.
TEST_F(ControlStates, TheSessionControlsPicturesFollowThePalette) {
    LiveControls* c = page->controls();
    QPalette dark = page->palette();
    dark.setColor(QPalette::Window, QColor(0x1f, 0x1f, 0x21));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x33));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    page->setPalette(dark);
    QApplication::processEvents();
    // The page is idle, so stop and cancel are hidden here; their icons must follow the palette
    // all the same.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(c->stopButton()),
                                    static_cast<QAbstractButton*>(c->cancelButton()),
                                    static_cast<QAbstractButton*>(c->captureButton())}) {
        // The text colour e8e8ea has lightness (234 + 232) / 2 = 233, well above 160, so a picture
        // drawn in it passes and a dark one fails.
        EXPECT_GT(inkLightness(button), 160) << button->text().toStdString();
    }
    // Starts from the dark palette and replaces the same four roles, so the page goes from dark to
    // light while it is shown.
    QPalette light = dark;
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Button, QColor(0xe0, 0xe0, 0xe0));
    light.setColor(QPalette::ButtonText, Qt::black);
    page->setPalette(light);
    QApplication::processEvents();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(c->stopButton()),
                                    static_cast<QAbstractButton*>(c->cancelButton()),
                                    static_cast<QAbstractButton*>(c->captureButton())}) {
        EXPECT_LT(inkLightness(button), 100) << button->text().toStdString();
    }
}

} // namespace
} // namespace parvane
