// Redrawing the live page and the desktop panel on every change of a running session: what
// they draw is made once per palette, so an hour of drafts leaves Qt's pixmap cache as it was.
#define Q_TEST_QPIXMAPCACHE // declares QPixmapCache::totalUsed
#include "LiveFixture.h"
#include "ai/views/SummaryButton.h"
#include "app/live/LiveControls.h"
#include "display/views/DesktopCaptionView.h"

#include <QPixmapCache>
#include <QPushButton>
#include <QToolButton>
#include <malloc.h>

namespace parvane {
namespace {

using support::LiveFixture;

class LiveRedraw : public LiveFixture {
protected:
    void SetUp() override {
        chooseProfessionalFromMicrophone();
        support::scriptHelloSession(relay);
        page->show();
        page->setMode(TranslationMode::desktop);
        ASSERT_TRUE(panel.visible());
    }

    /// What a draft does: the session model reports a change, and the page, the panel and
    /// their buttons draw again.
    void redraw(int times) {
        for (int i = 0; i < times; ++i) {
            emit model->changed();
            page->repaint();
            panel.window()->repaint();
            QCoreApplication::processEvents();
        }
    }

    /// The icons of the buttons a change redraws, by the identity of each icon.
    QList<qint64> iconKeys() const {
        QList<qint64> keys;
        keys << page->controls()->captureButton()->icon().cacheKey()
             << page->summaryButton()->icon().cacheKey();
        const DesktopCaptionView* view = panel.view();
        for (const QToolButton* button :
             {view->recentButton(), view->transcriptButton(), view->closeButton()})
            keys << button->icon().cacheKey();
        return keys;
    }

    /// The bytes the process holds from malloc.
    static qint64 heapInUse() { return qint64(mallinfo2().uordblks); }
};

TEST_F(LiveRedraw, UpdatesOfAListeningSessionKeepTheirIconsAndTheirMemory) {
    listenProfessional();
    ASSERT_TRUE(runUntil([&] { return model->captions().size() == 1; }));
    redraw(3); // every picture has been drawn once
    const QList<qint64> icons = iconKeys();
    const qint64 held = heapInUse();

    redraw(200);
    EXPECT_EQ(iconKeys(), icons) << "an update made new icons";
    // Each update that made its icons anew kept several kilobytes more.
    EXPECT_LT(heapInUse() - held, 256 * 1024) << "the updates left memory behind";
}

TEST_F(LiveRedraw, PausingShowsTheContinuePictureAndChangingBackReusesTheFirst) {
    listenProfessional();
    const qint64 pause = page->controls()->captureButton()->icon().cacheKey();
    page->session().pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return !page->session().pending(); }));
    const qint64 resume = page->controls()->captureButton()->icon().cacheKey();
    EXPECT_NE(resume, pause);

    relay.scriptAfterReady({});
    page->session().pauseOrContinue();
    ASSERT_TRUE(runUntil([&] { return model->listening(); }));
    EXPECT_EQ(page->controls()->captureButton()->icon().cacheKey(), pause);
}

TEST_F(LiveRedraw, ANewPaletteDrawsTheIconsAgain) {
    redraw(1);
    const QList<qint64> before = iconKeys();
    QPalette dark = page->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    page->setPalette(dark);
    panel.view()->setPalette(dark);
    QCoreApplication::processEvents(); // the page relabels itself just after the change
    redraw(1);
    const QList<qint64> after = iconKeys();
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_NE(after[i], before[i]) << "icon " << i << " kept the old palette's colour";
}

} // namespace
} // namespace parvane
