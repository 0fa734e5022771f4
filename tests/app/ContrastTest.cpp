// Contrast in both forced themes, measured on what is drawn: a selected segment stands out
// from the others by at least 3:1, and text reads at least 4.5:1 against what it is drawn on,
// on the segmented controls of the settings, the words page and the transcript's display
// choice, and on the desktop caption panel over a desktop of its own theme.
#include "support/Contrast.h"

#include "app/Page.h"
#include "app/WindowPalette.h"
#include "display/views/DesktopCaptionPanel.h"
#include "display/views/DesktopCaptionView.h"
#include "display/views/TranscriptActions.h"
#include "pages/settings/SettingsControls.h"
#include "pages/words/BookTab.h"
#include "pages/words/WordsPage.h"
#include "support/Screenshot.h"
#include "support/ScriptedCaptionFeed.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::support;

namespace {

const char* nameOf(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

CaptionTheme themeOf(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? CaptionTheme::dark : CaptionTheme::light;
}

// A segment as drawn: the colour of its face (shaded or flat) and of its label.
struct Seen {
    QColor face;
    QColor label;
};

Seen seen(const QImage& picture, QWidget* host, QAbstractButton* segment) {
    const QRect area =
        QRect(segment->mapTo(host, QPoint(0, 0)), segment->size()).adjusted(3, 3, -3, -3);
    const QColor face = faceColour(picture, area);
    return {face, mostDistinct(picture, area, face)};
}

// Checks every named group of segments on `host` (each group with one segment selected) and
// records its lowest figures under `what` and its name.
void checkSegments(QWidget* host,
                   const QList<std::pair<std::string, QList<QAbstractButton*>>>& groups,
                   const std::string& what) {
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    QCoreApplication::processEvents();
    // Laid out before it is measured: a grab first lays out what is still pending.
    host->layout()->activate();
    grabToPng(host, QString::fromStdString("segments " + what));
    const QImage picture = host->grab().toImage();
    for (const auto& [control, group] : groups) {
        double lowestApart = 21, lowestLabel = 21;
        QAbstractButton* selected = nullptr;
        for (QAbstractButton* segment : group)
            if (segment->isChecked())
                selected = segment;
        ASSERT_TRUE(selected) << what << " " << control;
        const Seen chosen = seen(picture, host, selected);
        for (QAbstractButton* segment : group) {
            const Seen other = seen(picture, host, segment);
            const double label = contrastRatio(other.label, other.face);
            lowestLabel = std::min(lowestLabel, label);
            EXPECT_GE(label, 4.5) << what << ": the label of \"" << segment->text().toStdString()
                                  << "\" on its face";
            if (segment == selected)
                continue;
            const double apart = contrastRatio(chosen.face, other.face);
            lowestApart = std::min(lowestApart, apart);
            EXPECT_GE(apart, 3.0) << what << ": the selected \"" << selected->text().toStdString()
                                  << "\" against \"" << segment->text().toStdString() << "\"";
        }
        const std::string name = what + " " + control;
        ::testing::Test::RecordProperty(name + ": selected apart",
                                        QString::number(lowestApart, 'f', 2).toStdString());
        ::testing::Test::RecordProperty(name + ": label",
                                        QString::number(lowestLabel, 'f', 2).toStdString());
    }
}

class ContrastTest : public ::testing::Test {
protected:
    void SetUp() override { AccountWorkspace::activate(QStringLiteral("contrast")); }
    void TearDown() override { AccountWorkspace::activate(std::nullopt); }
};

} // namespace

TEST_F(ContrastTest, TheSelectedSegmentStandsOutAndEveryLabelReads) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (AccentChoice choice : allAccentChoices) {
            const std::string what =
                std::string(nameOf(scheme)) + " " + rawValue(choice).toStdString();
            SCOPED_TRACE(what);
            Defaults store = AccountWorkspace::defaults();
            Preferences::write(store, Preferences::captionTheme, themeOf(scheme));
            QWidget host;
            host.setPalette(windowPalette(scheme, color(choice, scheme == ColorScheme::dark)));
            host.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&host);

            // A settings choice of three.
            auto* control = new SegmentedControl(&host);
            for (const char* label : {"跟随系统", "浅色", "深色"})
                control->addSegment(QString::fromUtf8(label), QString::fromUtf8(label));
            control->setValue(QStringLiteral("浅色"));
            column->addWidget(control);

            // The words page's two tabs and its book's mask picker.
            QTemporaryDir dir;
            WordsModelOptions options;
            options.bookFile = dir.filePath(QStringLiteral("单词本/词条.json"));
            options.store = store;
            auto* words = new WordsPage(options, nullptr, &host);
            words->model().setPage(WordPage::book);
            column->addWidget(words);

            // The transcript's bubbles or full text.
            auto* actions = new TranscriptActions(store, false, &host);
            column->addWidget(actions);
            host.resize(760, 900);

            QList<QAbstractButton*> tabs, masks;
            for (QPushButton* button : words->findChildren<QPushButton*>()) {
                if (button->objectName().startsWith(QStringLiteral("tab:")))
                    tabs.append(button);
                if (button->objectName().startsWith(QStringLiteral("mask:")))
                    masks.append(button);
            }
            ASSERT_EQ(tabs.size(), 2);
            ASSERT_EQ(masks.size(), 3);
            checkSegments(
                &host,
                {{"settings", control->segments()},
                 {"words tabs", tabs},
                 {"word masks", masks},
                 {"transcript display", {actions->bubblesButton(), actions->fullButton()}}},
                what);
        }
    }
}

// The panel's text over a desktop of the panel's own theme: black or the dark window colour
// behind a dark panel, white or the light window colour behind a light one; the newest row
// and the older, fainter ones.
TEST_F(ContrastTest, TheDesktopPanelsLinesReadOverADesktopOfItsTheme) {
    const struct {
        ColorScheme scheme;
        QColor desktop;
    } cases[] = {
        {ColorScheme::dark, Qt::black},
        {ColorScheme::dark, windowPalette(ColorScheme::dark, Qt::white).color(QPalette::Window)},
        {ColorScheme::light, Qt::white},
        {ColorScheme::light, windowPalette(ColorScheme::light, Qt::black).color(QPalette::Window)},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::string("panel ") + nameOf(c.scheme) + " over " + c.desktop.name().toStdString();
        SCOPED_TRACE(what);
        Defaults store = AccountWorkspace::defaults();
        Preferences::write(store, Preferences::captionTheme, themeOf(c.scheme));
        ScriptedCaptionFeed feed;
        QList<Caption> captions;
        for (int i = 1; i <= 3; ++i)
            captions.append(ScriptedCaptionFeed::caption(QStringLiteral("Cells divide."),
                                                         QStringLiteral("细胞分裂。"), i));
        feed.setCaptions(captions);
        DesktopCaptionPanel panel;
        panel.screenArea = [] { return std::optional<QRect>(QRect(0, 25, 1440, 875)); };
        panel.show(&feed, [] {});
        panel.resize({680, 300}, true);
        QCoreApplication::processEvents();
        DesktopCaptionView* view = panel.view();
        ASSERT_GE(view->shownRows().size(), 2);

        QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
        const QString shot = QString::fromStdString(what).replace(QLatin1Char('#'), QString());
        picture.fill(c.desktop);
        {
            QPainter painter(&picture);
            view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        picture.save(QDir(qEnvironmentVariable("PARVANE_SCREENSHOT_DIR",
                                               QDir::temp().filePath("parvane-screenshots")))
                         .filePath(shot + ".png"));
        double lowestOriginal = 21, lowestTranslation = 21;
        for (const DesktopCaptionView::ShownRow& row : view->shownRows()) {
            // The row's lines, top to bottom: its ink bands, the translation's then the
            // original's (left of the resize grip in the corner).
            const QRect text = row.rect.adjusted(0, 0, -24, 0);
            const QColor paper = commonColour(picture, text);
            QList<QRect> bands;
            bool inBand = false;
            for (int y = text.top(); y <= text.bottom(); ++y) {
                const QRect line(text.left(), y, text.width(), 1);
                const bool ink = contrastRatio(mostDistinct(picture, line, paper), paper) > 1.15;
                if (ink && !inBand)
                    bands.append(line);
                else if (ink)
                    bands.last().setBottom(y);
                inBand = ink;
            }
            ASSERT_EQ(bands.size(), row.primary.size() + row.original.size());
            for (int i = 0; i < bands.size(); ++i) {
                const double ratio = contrastRatio(mostDistinct(picture, bands[i], paper), paper);
                const bool original = i >= row.primary.size();
                (original ? lowestOriginal : lowestTranslation) =
                    std::min(original ? lowestOriginal : lowestTranslation, ratio);
                EXPECT_GE(ratio, 4.5)
                    << (original ? "original" : "translation") << " line of "
                    << (&row == &view->shownRows().last() ? "the newest row" : "an older row");
            }
        }
        RecordProperty(what + " original", QString::number(lowestOriginal, 'f', 2).toStdString());
        RecordProperty(what + " translation",
                       QString::number(lowestTranslation, 'f', 2).toStdString());
        panel.hide();
    }
}
