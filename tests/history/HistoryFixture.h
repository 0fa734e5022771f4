/*
 * Sets up what the history tests share: a records folder under a temporary home, a fake clock, a
 * fixed time zone and a session model. Tests write lessons through the model's store, then call
 * open() to build the history page over the same model. The page calls back into the fixture, so a
 * test steers it through the flags and finds in the continued list what it asked to continue.
 */
#pragma once

#include "engine/CaptionModel.h"
#include "pages/history/HistoryPage.h"
#include "records/SchoolCalendar.h"
#include "support/FakeClock.h"
#include "support/FakeFileChooser.h"
#include "support/SessionFakes.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// Stays in the global namespace with QString, because GoogleTest finds PrintTo by
// argument-dependent lookup and would miss it inside parvane::testing.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parvane::testing {

/// TZ for the life of the object.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The old value is copied before setenv runs, which may invalidate the pointer getenv
        // returned.
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all; the destructor then unsets it, as an empty TZ is a
    // different setting.
    std::optional<std::string> previous_;
};

inline Date at(int year, int month, int day, int hour = 0, int minute = 0) {
    return Date::fromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute), SchoolCalendar::zone()));
}

inline Caption line(const QString& original, const QString& translation, Date time,
                    const char* engine = nullptr) {
    Caption caption;
    caption.id = QUuid::createUuid();
    caption.time = time;
    caption.original = original;
    caption.translation = translation;
    caption.sourceLanguage = QStringLiteral("en-GB");
    caption.targetLanguage = QStringLiteral("zh-Hans");
    if (engine)
        caption.engine = QString::fromLatin1(engine);
    return caption;
}

// An unreadable file and an empty one both give an empty array.
inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A records folder with a session model, the window-wide preferences of the active store,
/// the fake file dialogs and clipboard, and the history page over them.
class HistoryFixture : public ::testing::Test {
protected:
    HistoryFixture() {
        clock->setNow(at(2026, 3, 18, 10));
        store.setString(QStringLiteral("parvaneInterfaceLanguage"), QStringLiteral("zh-Hans"));
        model = std::make_unique<CaptionModel>(folder(), std::nullopt,
                                               std::make_shared<support::NullCapture>(),
                                               std::make_shared<support::SilentReader>());
    }
    // The page goes first: it holds a raw pointer to the model, and its callbacks use continued,
    // which is declared after page and would otherwise be destroyed before it.
    ~HistoryFixture() override {
        page.reset();
        model.reset();
    }

    QString folder() const { return home.dataHome() + QStringLiteral("/字幕记录"); }
    QString fileOf(const Lesson& lesson) const {
        return folder() + QLatin1Char('/') + Lesson::fileName(lesson.id);
    }

    Lesson write(const QString& name, Date date, QList<Caption> captions = {}) {
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        lesson.date = date;
        lesson.name = name;
        lesson.direction = QString::fromUtf8("英式英语 → 简体中文");
        lesson.captions = std::move(captions);
        // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed
        // write the lesson is still returned.
        EXPECT_TRUE(model->store().writeLesson(lesson));
        return lesson;
    }

    HistoryPage& open() {
        HistoryContext context;
        context.model = model.get();
        context.store = store;
        // Read through this at each call, so a test can still change pending or continues after
        // open().
        context.pending = [this] { return pending; };
        context.continueFromHistory = [this](const Lesson& lesson) {
            continued.append(lesson);
            return continues;
        };
        context.accent = [] { return QColor::fromRgbF(0.20, 0.37, 0.72); };
        context.dark = [] { return false; };
        page = std::make_unique<HistoryPage>(context);
        page->resize(960, 680);
        page->show();
        QCoreApplication::processEvents();
        return *page;
    }

    support::TemporaryHome home;
    support::FakeClock::Installed clock;
    ZoneScope zone{"Europe/London"};
    Defaults store = AccountWorkspace::defaults();
    support::FakeDesktopScope desktop;
    std::unique_ptr<CaptionModel> model;
    std::unique_ptr<HistoryPage> page;
    bool pending = false;
    QList<Lesson> continued;
    bool continues = true; ///< what the window's continue answers
};

} // namespace parvane::testing
