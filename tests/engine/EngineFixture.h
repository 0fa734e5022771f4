#pragma once

#include "FakeRelayTransport.h"
#include "account/LocalAccountArchive.h"
#include "engine/CaptionModel.h"
#include "support/FakeClock.h"
#include "support/TemporaryHome.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace parvane::support {

/// A capture that starts nothing: it records each start and stop, answers with the warnings a
/// test sets, and keeps the sink so a test can feed audio as a capture thread would.
class FakeCapture final : public AudioCapturing {
public:
    using AudioCapturing::start;
    QStringList start(const CaptureOptions& options, const AudioFormat& format,
                      AudioStreamContinuation microphone, AudioStreamContinuation playback,
                      AudioSink sink) override {
        ++starts;
        lastOptions = options;
        lastFormat = format;
        microphoneOpened = bool(microphone);
        playbackOpened = bool(playback);
        this->sink = std::move(sink);
        return warnings;
    }
    void stop() override {
        ++stops;
        sink = {};
    }

    QStringList warnings;
    int starts = 0;
    int stops = 0;
    CaptureOptions lastOptions;
    AudioFormat lastFormat;
    bool microphoneOpened = false;
    bool playbackOpened = false;
    AudioSink sink;
};

/// A reader that records what it was asked to say.
class FakeReader final : public SynthesisReader {
public:
    void speak(SynthesisUtterance utterance) override { spoken.push_back(std::move(utterance)); }
    void stopSpeaking() override {
        ++stops;
        spoken.clear(); // what was queued is dropped
    }
    std::vector<SynthesisUtterance> spoken;
    int stops = 0;
};

/// A model on a fake clock, a fake capture, a fake reader, a records folder of its own and a
/// fake relay transport per run.
struct ModelFixture {
    TemporaryHome home;
    FakeClock::Installed clock;
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
    QString folder = home.path() + QStringLiteral("/字幕记录");
    std::unique_ptr<CaptionModel> model;
    std::shared_ptr<FakeRelayTransport::Wire> wire;
    std::vector<QString> ticketsAsked;

    ModelFixture() {
        qputenv("PARVANE_RELAY_URL", "ws://127.0.0.1:9/ws/relay");
        model = std::make_unique<CaptionModel>(folder, std::nullopt, capture, reader);
        model->setRelayTransportFactory([this] {
            wire = std::make_shared<FakeRelayTransport::Wire>();
            return std::make_unique<FakeRelayTransport>(wire);
        });
    }
    ~ModelFixture() {
        model.reset();
        qunsetenv("PARVANE_RELAY_URL");
    }

    /// A request for `source` → `target` labelled "l", from `capture`.
    static SessionRequest request(QString source, QString target, CaptureOptions capture) {
        SessionRequest made;
        made.source = std::move(source);
        made.target = std::move(target);
        made.label = QStringLiteral("l");
        made.capture = std::move(capture);
        return made;
    }

    /// A ticket operation that answers at once.
    CaptionModel::TicketOperation ticket(QString value = QStringLiteral("T+1")) {
        return [this, value](CancellationToken) -> QCoro::Task<ServiceResult<QString>> {
            ticketsAsked.push_back(value);
            co_return ServiceResult<QString>(value);
        };
    }

    template <typename Predicate> bool runUntil(Predicate done, int limitMs = 30000) {
        return support::runClockUntil(*clock.clock, done, limitMs);
    }
    void settle(int realMs = 30) { support::letRealTimePass(realMs); }
    /// The run's relay client has opened its (fake) connection.
    bool connected() {
        if (!wire)
            return false;
        std::lock_guard lock(wire->mutex);
        return wire->opened;
    }
    /// Waits in real time, the fake clock standing still, until the run's client has opened its
    /// connection (on its own thread), so the run's wait for "ready" loses no time meanwhile.
    bool waitConnected() {
        return support::waitFor([&] { return connected(); });
    }
    /// Delivers a relay message; the run has handled it on the main thread on return.
    void relay(const char* json) {
        wire->receive(QByteArray(json));
        EXPECT_TRUE(wire->flush());
        QCoreApplication::processEvents();
        settle();
    }

    QCoro::Task<> start(CaptureOptions options = {true, false, {}}, QString name = {},
                        QList<Period> schedule = {}, bool keepHistory = true, QString source = "en",
                        QString target = "zh") {
        SessionRequest request;
        request.source = source;
        request.target = target;
        request.label = QString::fromUtf8("英式英语 → 简体中文");
        request.name = name;
        request.keepHistory = keepHistory;
        request.schedule = schedule;
        request.capture = options;
        return model->runProfessional(request, ticket());
    }
    /// Starts a run and brings it to listening.
    QCoro::Task<> startListening(CaptureOptions options = {true, false, {}}, QString name = {},
                                 QList<Period> schedule = {}, bool keepHistory = true) {
        QCoro::Task<> task = start(options, name, schedule, keepHistory);
        EXPECT_TRUE(waitConnected());
        relay(R"({"t":"ready"})");
        EXPECT_TRUE(runUntil([&] { return model->listening(); }));
        return task;
    }

    /// The lessons in the records folder, read from their files as another program finds them
    /// (a caption journal beside a file is not applied: after a run has ended, the files alone
    /// must hold every caption).
    QList<Lesson> lessonsOnDisk() const {
        QList<Lesson> lessons;
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                if (auto lesson = Lesson::decode(f.readAll()))
                    lessons.append(*lesson);
        }
        std::sort(lessons.begin(), lessons.end(),
                  [](const Lesson& a, const Lesson& b) { return a.date < b.date; });
        return lessons;
    }

    /// The lessons of an account archive exported from the home now, read from the archive
    /// file as another program would (JSON, base64 entries), oldest first.
    QList<Lesson> lessonsInArchive() const {
        const QString path = home.path() + QStringLiteral("/export.json");
        EXPECT_TRUE(
            LocalAccountArchive::writeArchive(home.path(), AccountWorkspace::defaults(), path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject archive = QJsonDocument::fromJson(file.readAll()).object();
        QList<Lesson> lessons;
        for (const QJsonValue& entry : archive.value(QStringLiteral("entries")).toArray()) {
            const QString where = entry[QStringLiteral("path")].toString();
            if (!where.startsWith(QStringLiteral("字幕记录/")) ||
                where.count(QLatin1Char('/')) != 1)
                continue;
            const QByteArray data =
                QByteArray::fromBase64(entry[QStringLiteral("data")].toString().toLatin1());
            if (auto lesson = Lesson::decode(data))
                lessons.append(*lesson);
        }
        QFile::remove(path);
        std::sort(lessons.begin(), lessons.end(),
                  [](const Lesson& a, const Lesson& b) { return a.date < b.date; });
        return lessons;
    }
};

/// How many captions the lessons hold together.
inline qsizetype captionsIn(const QList<Lesson>& lessons) {
    qsizetype count = 0;
    for (const Lesson& lesson : lessons)
        count += lesson.captions.size();
    return count;
}

} // namespace parvane::support
