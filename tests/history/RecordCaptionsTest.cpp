// What the record detail shows of its captions: a caption filed into the shown record (a
// session that continues it) is taken in as it comes, a revision included, without reading the
// file again, and while the page is hidden it is only kept until the page is shown; a record
// whose file can no longer be read shows why and offers nothing that needs its captions.
#include "HistoryFixture.h"
#include "ai/views/SummaryButton.h"
#include "display/views/TranscriptActions.h"
#include "display/views/TranscriptColumn.h"
#include "engine/SessionRequest.h"
#include "pages/history/HistoryList.h"
#include "pages/history/RecordDetail.h"
#include "records/TranscriptText.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "workspace/Preferences.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

QStringList translations(const QList<Caption>& captions) {
    QStringList texts;
    for (const Caption& caption : captions)
        texts.append(caption.translation);
    return texts;
}

class RecordCaptionsTest : public HistoryFixture {
protected:
    void SetUp() override {
        Preferences::write(store, Preferences::transcriptLayout, TranscriptLayout::full);
        first = line(QStringLiteral("First."), QString::fromUtf8("第一。"), at(2026, 3, 18, 9));
        second =
            line(QStringLiteral("Second."), QString::fromUtf8("第二。"), at(2026, 3, 18, 9, 1));
        maths = write(QStringLiteral("Maths"), at(2026, 3, 18, 9), {first, second});
        model->store().reload();
        request.label = maths.direction;
    }

    // The record open in the detail and continued by the session, as "继续识别" leaves it.
    RecordDetail* openAndContinue() {
        HistoryPage& history = open();
        history.browser().select(maths.id);
        QCoreApplication::processEvents();
        model->prepareRecording(*model->store().find(maths.id));
        EXPECT_TRUE(model->error().isEmpty()) << model->error().toStdString();
        return history.detail();
    }

    // The record's file no longer reads as a lesson; the list does not know yet.
    void spoilFile() { spoil(Spoil::garbage); }

    enum class Spoil { garbage, otherLesson, removed, folder };
    void spoil(Spoil how) {
        const QString path = fileOf(maths);
        Lesson other = maths;
        other.id = QUuid::createUuid();
        QFile file(path);
        switch (how) {
        case Spoil::garbage:
        case Spoil::otherLesson:
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(how == Spoil::garbage ? QByteArray("{ no longer a lesson") : other.encode());
            return;
        case Spoil::removed:
            ASSERT_TRUE(QFile::remove(path));
            return;
        case Spoil::folder:
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QDir().mkpath(path));
            return;
        }
    }

    Caption first, second;
    Lesson maths;
    SessionRequest request;
};

TEST_F(RecordCaptionsTest, ARevisionOfTheSameTimeAndCountReachesTheDetail) {
    RecordDetail* detail = openAndContinue();
    Caption revised = second;
    revised.translation = QString::fromUtf8("第二（修订）。");
    model->acceptCaption(revised, request);
    QCoreApplication::processEvents();
    EXPECT_EQ(translations(detail->captions()),
              QStringList({QString::fromUtf8("第一。"), QString::fromUtf8("第二（修订）。")}));
    EXPECT_EQ(detail->actions()->text(),
              TranscriptText::paragraph({first, revised}, maths.direction,
                                        TranscriptLanguage::translated));
}

// The file is spoilt after the detail read it: a detail that read it again for each caption
// would lose the record; one that takes the filed captions in keeps showing all of them.
TEST_F(RecordCaptionsTest, FiledCaptionsAreTakenInWithoutReadingTheFileAgain) {
    RecordDetail* detail = openAndContinue();
    spoilFile();
    const Caption third =
        line(QStringLiteral("Third."), QString::fromUtf8("第三。"), at(2026, 3, 18, 9, 2));
    model->acceptCaption(third, request);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->saveError().isEmpty()) << model->saveError().toStdString();
    EXPECT_FALSE(detail->readError());
    EXPECT_EQ(translations(detail->captions()),
              QStringList({QString::fromUtf8("第一。"), QString::fromUtf8("第二。"),
                           QString::fromUtf8("第三。")}));
    EXPECT_TRUE(detail->actions()->text().endsWith(QString::fromUtf8("第三。")));

    // Hidden, the page keeps what is filed and shows it when it comes back.
    page->hide();
    const Caption fourth =
        line(QStringLiteral("Fourth."), QString::fromUtf8("第四。"), at(2026, 3, 18, 9, 3));
    const Caption fifth =
        line(QStringLiteral("Fifth."), QString::fromUtf8("第五。"), at(2026, 3, 18, 9, 4));
    model->acceptCaption(fourth, request);
    model->acceptCaption(fifth, request);
    QCoreApplication::processEvents();
    EXPECT_FALSE(detail->actions()->text().contains(QString::fromUtf8("第四。")))
        << "a hidden page draws nothing";
    page->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(detail->readError());
    EXPECT_EQ(detail->captions().size(), 5);
    EXPECT_TRUE(detail->actions()->text().endsWith(QString::fromUtf8("第四。第五。")))
        << detail->actions()->text().toStdString();
    EXPECT_EQ(page->browser().selectedRecord()->captionCount(), 5) << "the list caught up";
}

// Captions filed into the shown record leave the list as it is, whatever they are (a new last
// caption, one earlier than the last, a revision): no row is made anew and the selection
// stays. What counts captions follows from the first caption of a record that had none (the
// day's summary, the record's), and the transcript shows every caption, as the paragraph of
// all of them in full text and as one bubble each.
TEST_F(RecordCaptionsTest, AFiledCaptionChangesNothingButWhatCountsCaptions) {
    const Lesson chemistry = write(QStringLiteral("Chemistry"), at(2026, 3, 17, 9));
    model->store().reload();
    HistoryPage& history = open();
    history.browser().pickDay(at(2026, 3, 17, 12));
    history.browser().select(chemistry.id);
    QCoreApplication::processEvents();
    RecordDetail* detail = history.detail();
    ASSERT_EQ(detail->lesson().id, chemistry.id);
    EXPECT_FALSE(history.daySummaryButton()->isEnabled()) << "a day without captions";
    EXPECT_FALSE(detail->summaryButton()->isEnabled());
    model->prepareRecording(*model->store().find(chemistry.id));
    QSignalSpy resets(history.list()->model(), &QAbstractItemModel::modelReset);
    const QModelIndex row = history.list()->indexOf(chemistry.id);
    ASSERT_TRUE(row.isValid());

    QList<Caption> filed;
    const auto file = [&](const Caption& caption) {
        model->acceptCaption(caption, request);
        QCoreApplication::processEvents();
        const auto held = std::find_if(filed.begin(), filed.end(),
                                       [&](const Caption& c) { return c.id == caption.id; });
        if (held != filed.end())
            *held = caption;
        else
            filed.insert(std::upper_bound(
                             filed.begin(), filed.end(), caption,
                             [](const Caption& a, const Caption& b) { return a.time < b.time; }),
                         caption);
    };
    int minute = 0;
    const auto next = [&](int later = 1) {
        minute += later;
        return line(QStringLiteral("Sentence %1.").arg(minute),
                    QString::fromUtf8("第%1句。").arg(minute), at(2026, 3, 17, 9, minute));
    };
    for (const TranscriptLayout layout : {TranscriptLayout::full, TranscriptLayout::bubbles}) {
        SCOPED_TRACE(rawValue(layout).toStdString());
        Preferences::write(store, Preferences::transcriptLayout, layout);
        QCoreApplication::processEvents();
        file(next(2));
        file(next());
        const Caption last = filed.last();
        file(line(QStringLiteral("An earlier one"), QString::fromUtf8("早一点的"),
                  last.time.addingSeconds(-30)));
        Caption revised = filed.first();
        revised.translation += QString::fromUtf8("（修订）");
        file(revised);
        file(next());
        ASSERT_TRUE(model->saveError().isEmpty()) << model->saveError().toStdString();
        EXPECT_EQ(translations(detail->captions()), translations(filed));
        if (layout == TranscriptLayout::full) {
            EXPECT_EQ(detail->actions()->text(),
                      TranscriptText::paragraph(filed, chemistry.direction,
                                                TranscriptLanguage::translated));
        } else {
            EXPECT_EQ(detail->transcript()->rowCount(), filed.size());
        }
        EXPECT_TRUE(history.daySummaryButton()->isEnabled());
        EXPECT_TRUE(detail->summaryButton()->isEnabled());
        EXPECT_EQ(history.browser().selectedRecord()->captionCount(), filed.size());
    }
    EXPECT_EQ(resets.count(), 0) << "the list's rows were not made anew";
    EXPECT_EQ(history.list()->indexOf(chemistry.id), row);
    EXPECT_TRUE(history.list()->selectionModel()->isSelected(row));
    support::grabToPng(&history, QStringLiteral("history-record-continued"));
}

// While hidden the page draws nothing; a record written meanwhile is listed once it is shown.
TEST_F(RecordCaptionsTest, AHiddenPageCatchesUpWhenShown) {
    HistoryPage& history = open();
    history.hide();
    const Lesson physics =
        write(QStringLiteral("Physics"), at(2026, 3, 18, 11),
              {line(QStringLiteral("Forces."), QString::fromUtf8("力。"), at(2026, 3, 18, 11))});
    QCoreApplication::processEvents();
    history.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(history.list()->indexOf(physics.id).isValid());
}

// The ways a listed record's file stops being readable after the list was loaded.
TEST_F(RecordCaptionsTest, ARecordThatCannotBeReadShowsWhyAndOffersNothingThatNeedsItsCaptions) {
    const struct {
        const char* name;
        Spoil spoil;
    } cases[] = {
        {"not a lesson", Spoil::garbage},
        {"another lesson", Spoil::otherLesson},
        {"removed", Spoil::removed},
        {"a folder in its place", Spoil::folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        maths = write(QStringLiteral("Maths"), at(2026, 3, 18, 9), {first, second});
        model->store().reload();
        spoil(c.spoil);
        HistoryPage& history = open();
        history.browser().select(maths.id);
        QCoreApplication::processEvents();
        RecordDetail* detail = history.detail();
        ASSERT_TRUE(detail->readError());
        EXPECT_TRUE(detail->readFailureLabel()->isVisible());
        EXPECT_TRUE(
            detail->readFailureLabel()->text().startsWith(QString::fromUtf8("读取历史失败：")))
            << detail->readFailureLabel()->text().toStdString();
        EXPECT_FALSE(detail->continueButton()->isEnabled());
        EXPECT_FALSE(detail->summaryButton()->isEnabled());
        EXPECT_FALSE(detail->actions()->copyButton()->isEnabled());
        EXPECT_FALSE(detail->actions()->exportButton()->isEnabled());
        EXPECT_FALSE(detail->transcript()->isVisible());
        EXPECT_TRUE(detail->renameAction()->isEnabled()) << "renaming says what fails itself";
        if (std::string(c.name) == "not a lesson")
            support::grabToPng(&history, QStringLiteral("history-unreadable-record"));
        page.reset();
        QDir(fileOf(maths)).removeRecursively();
        QFile::remove(fileOf(maths));
    }
}

// "刷新" reads a record shown with its red line again: its file may be back.
TEST_F(RecordCaptionsTest, AReloadReadsTheRecordAgain) {
    const QByteArray bytes = bytesOf(fileOf(maths));
    spoil(Spoil::removed);
    HistoryPage& history = open();
    history.browser().select(maths.id);
    QCoreApplication::processEvents();
    ASSERT_TRUE(history.detail()->readError());
    QFile file(fileOf(maths));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QTest::mouseClick(history.reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(support::waitFor([&] { return !history.detail()->readError(); }));
    EXPECT_EQ(history.detail()->captions().size(), 2);
    EXPECT_FALSE(history.detail()->readFailureLabel()->isVisible());
    EXPECT_TRUE(history.detail()->continueButton()->isEnabled());
}

// A continue whose read fails (the file went after the detail read it) shows the reason.
TEST_F(RecordCaptionsTest, AContinueThatCannotReadTheRecordShowsWhy) {
    HistoryPage& history = open();
    history.browser().select(maths.id);
    QCoreApplication::processEvents();
    RecordDetail* detail = history.detail();
    ASSERT_FALSE(detail->readError());
    ASSERT_TRUE(detail->continueButton()->isEnabled());
    spoilFile();
    continues = false;
    QTest::mouseClick(detail->continueButton(), Qt::LeftButton);
    ASSERT_EQ(continued.size(), 1);
    EXPECT_TRUE(detail->readError());
    EXPECT_TRUE(detail->readFailureLabel()->isVisible());
    EXPECT_FALSE(detail->continueButton()->isEnabled());
}

} // namespace
} // namespace parvane::testing
