// A pipe where a pack's file belongs (its manifest, a model file, a mode file) is refused at
// once: the scan leaves the pack out, the decoder is never handed it, and nothing waits for a
// writer that never comes.
#include "platform/ApertiumModes.h"
#include "platform/SpeechModels.h"
#include "platform/SpeechPocketsphinx.h"
#include "support/NonRegularFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;
using namespace parvane::support;

namespace {

const QString systemAcoustic = QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us");

bool put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A speech pack "fr-FR" in `packs` whose acoustic model links to the installed English one;
// its dictionary and language model are small stand-ins (nothing here decodes speech).
bool makePack(const QString& packs) {
    const QString pack = packs + QStringLiteral("/fr-FR");
    if (!put(pack + QStringLiteral("/pack.json"),
             R"({"locale":"fr-FR","acousticModel":"am","dictionary":"d.dict",)"
             R"("languageModel":"l.lm","sampleRate":16000})") ||
        !put(pack + QStringLiteral("/d.dict"), "bonjour B OW N ZH UW R\n") ||
        !put(pack + QStringLiteral("/l.lm"), "\\data\\\n") ||
        !QDir().mkpath(pack + QStringLiteral("/am")))
        return false;
    for (const QString& name : QDir(systemAcoustic).entryList(QDir::Files))
        if (!QFile::link(systemAcoustic + QLatin1Char('/') + name,
                         pack + QStringLiteral("/am/") + name))
            return false;
    return true;
}

// Puts a pipe in the place of the file at `path`.
bool pipeAt(const QString& path) {
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool listed(const std::vector<SpeechModel>& models, const char* locale) {
    return std::any_of(models.begin(), models.end(), [&](const SpeechModel& model) {
        return model.locale == QLatin1String(locale);
    });
}

} // namespace

TEST(PackPipeFiles, APipeInASpeechPackLeavesThePackOutAtOnce) {
    if (!QFileInfo(systemAcoustic + QStringLiteral("/mdef")).isFile())
        GTEST_SKIP() << "the pocketsphinx English model is not installed";
    const char* places[] = {nullptr,          "pack.json", "am/means", "am/mdef",
                            "am/feat.params", "d.dict",    "l.lm"};
    for (const char* place : places) {
        SCOPED_TRACE(place ? place : "no pipe");
        QTemporaryDir empty;
        QTemporaryDir packs;
        ASSERT_TRUE(makePack(packs.path()));
        const QString path = packs.path() + QStringLiteral("/fr-FR/") + QLatin1String(place);
        if (place) {
            ASSERT_TRUE(pipeAt(path));
        }
        const PipeWatch watch(path);
        const std::vector<SpeechModel> models = SpeechModels::scan(empty.path(), packs.path());
        EXPECT_EQ(listed(models, "fr-FR"), place == nullptr);
        EXPECT_FALSE(watch.stalled()) << "the scan waited on the pipe";
    }
}

// A model file that becomes a pipe after the scan is refused where the decoder would open it:
// preparing fails as a broken model instead of stalling the worker and its owner.
TEST(PackPipeFiles, AModelFileThatBecomesAPipeFailsThePreparation) {
    if (!QFileInfo(systemAcoustic + QStringLiteral("/mdef")).isFile())
        GTEST_SKIP() << "the pocketsphinx English model is not installed";
    for (const char* place : {"am/means", "d.dict", "l.lm"}) {
        SCOPED_TRACE(place);
        QTemporaryDir empty;
        QTemporaryDir packs;
        ASSERT_TRUE(makePack(packs.path()));
        PocketsphinxOptions options;
        options.systemFolder = empty.path();
        options.packFolder = packs.path();
        PocketsphinxRecognizer recognizer(options);
        ASSERT_TRUE(listed(recognizer.models(), "fr-FR"));
        const QString path = packs.path() + QStringLiteral("/fr-FR/") + QLatin1String(place);
        ASSERT_TRUE(pipeAt(path));
        const PipeWatch watch(path);
        std::optional<SpeechError> error;
        auto analyzer = recognizer.makeAnalyzer(QStringLiteral("fr-FR"), &error);
        ASSERT_TRUE(analyzer) << (error ? error->description().toStdString() : "");
        const std::optional<SpeechError> prepared = QCoro::waitFor(analyzer->prepare({16000, 1}));
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->kind(), SpeechError::Kind::modelBroken);
        EXPECT_FALSE(watch.stalled()) << "the decoder waited on the pipe";
    }
}

TEST(PackPipeFiles, APipeAsAModeFileIsRefusedAtOnce) {
    QTemporaryDir pack;
    const QString path = pack.path() + QStringLiteral("/modes/eng-spa.mode");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(pipeAt(path));
    ApertiumMode mode;
    mode.name = QStringLiteral("eng-spa");
    mode.file = path;
    mode.dataFolder = pack.path();
    mode.userPack = true;
    const PipeWatch watch(path);
    QString error;
    EXPECT_FALSE(ApertiumModes::pipeline(mode, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(watch.stalled()) << "the mode reader waited on the pipe";
}
