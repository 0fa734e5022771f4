/*
 * Gives tests of the AI models real files to work on: lessons are written through the record store
 * while the fixture is built and kept as members, so a test can compare what a model does with
 * what lies on disk. The store's folder is under the data home of the base fixture. Tests then
 * slow the streams, wait for a condition while events are handled, and read files back as raw
 * bytes.
 */
#pragma once

#include "ai/AITestSupport.h"
#include "records/RecordStore.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

namespace parvane::support {

/// The loopback AI service with a signed-in token, the English interface, and a record store
/// in a fresh folder holding two lessons of one day with captions.
class AIModelFixture : public AIFixture {
protected:
    AIModelFixture() {
        folder = home.dataHome() + QStringLiteral("/records");
        store = std::make_unique<RecordStore>(folder, std::nullopt);
        // lesson() writes through the store, so the store has to exist before this call.
        biology = lesson(
            QStringLiteral("Biology"), 0,
            {QStringLiteral("Cells divide by mitosis."), QStringLiteral("Homework is page 12.")});
        chemistry = lesson(QStringLiteral("Chemistry"), 3600,
                           {QStringLiteral("Acids give protons to bases.")});
    }

    // Captions start 10 s apart and last 4 s, so a lesson of two has them at 0–4 s and 10–14 s
    // from its start.
    Lesson lesson(const QString& name, double offset, const QStringList& originals) {
        Lesson made;
        made.id = QUuid::createUuid();
        made.date = Date{788950800.0 + offset}; // 2026-01-01 09:00 UTC
        made.name = name;
        made.direction = QStringLiteral("英式英语 → 简体中文");
        double at = made.date.seconds;
        for (const QString& original : originals) {
            Caption caption;
            caption.id = QUuid::createUuid();
            caption.time = Date{at};
            caption.endTime = Date{at + 4};
            caption.original = original;
            caption.translation = QStringLiteral("译文");
            made.captions.append(caption);
            at += 10;
        }
        // ASSERT_TRUE cannot be used in a function that returns a value.
        EXPECT_TRUE(store->writeLesson(made).ok());
        return made;
    }

    template <typename Predicate> static bool waitUntil(Predicate done) {
        return support::waitFor(done);
    }

    /// Slows the following streams so a test can act while one is running.
    void slowStreams(int delayMs = 150) {
        // A fresh shape replaces the whole earlier one, so faults set before are dropped.
        sim::AISim::Shape shape;
        shape.delayMs = delayMs;
        ai.setShape(shape);
    }

    // An unreadable file gives "<missing>", which keeps it apart from an empty one.
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    LanguageScope english{InterfaceLanguage::english};
    QString folder;
    std::unique_ptr<RecordStore> store;
    Lesson biology;
    Lesson chemistry;
};

} // namespace parvane::support
