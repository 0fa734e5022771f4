/*
 * Turns two folder trees into one list of speech models that the decoder can open. The scan visits
 * the direct subfolders of each tree: for the packages' tree the file paths follow from the
 * folder's name, for the packs they come from a JSON manifest. Both readers fill in a candidate
 * and pass it through the same check of its files before returning it. A folder that fails a check
 * yields no model and no message. Nothing is kept between calls, so a new scan reads the disk
 * again.
 */
#include "platform/SpeechModels.h"

#include "platform/DataFile.h"
#include "platform/PackFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace parvane::SpeechModels {

QString systemFolder() {
#ifdef PARVANE_POCKETSPHINX_MODELDIR
    // The folder known at build time counts only if it exists on the computer the program runs on;
    // otherwise the usual path below is used.
    const QString built = QStringLiteral(PARVANE_POCKETSPHINX_MODELDIR);
    if (QFileInfo(built).isDir())
        return built;
#endif
    return QStringLiteral("/usr/share/pocketsphinx/model");
}

// After the first subtag the case goes by length: two characters, or three that begin with a
// digit, become upper case, and four become title case. So "zh_hant_tw" gives "zh-Hant-TW".
// Nothing checks that the language exists. A name that is empty or made of separators gives an
// empty string, which both readers take as "not a model".
QString localeFromFolderName(const QString& name) {
    QStringList parts = name.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    parts[0] = parts[0].toLower();
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 2 || (parts[i].size() == 3 && parts[i].front().isDigit()))
            parts[i] = parts[i].toUpper(); // region
        else if (parts[i].size() == 4)
            parts[i] = parts[i].left(1).toUpper() + parts[i].mid(1).toLower(); // script
        else
            parts[i] = parts[i].toLower();
    }
    return parts.join(QLatin1Char('-'));
}

namespace {

// Far above any real manifest (a few hundred bytes).
constexpr qint64 maximumManifestSize = 1 << 20;

// An acoustic model folder: "mdef" and "feat.params" there, and nothing in it that the decoder
// could open and wait on (a pipe, a device): every entry is a regular file or a folder.
bool isAcousticModel(const QString& folder) {
    if (!DataFile::isRegularFile(folder + QStringLiteral("/mdef")) ||
        !DataFile::isRegularFile(folder + QStringLiteral("/feat.params")))
        return false;
    // QDir leaves pipes, sockets and devices out of a listing unless System is asked for, and dot
    // files unless Hidden is. Without these flags the check below would not see the very entries
    // it must refuse.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.begin(), entries.end(), [](const QFileInfo& entry) {
        return entry.isDir() || DataFile::isRegularFile(entry.filePath());
    });
}

// Builds the paths from the folder's name: "/m/en-us" gives the locale "en-US", the acoustic model
// "/m/en-us/en-us" and first looks for "/m/en-us/en-us.lm.bin".
std::optional<SpeechModel> readSystemModel(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    SpeechModel model;
    model.folder = folder;
    model.locale = localeFromFolderName(name);
    model.acousticModel = folder + QLatin1Char('/') + name;
    if (model.locale.isEmpty() || !isAcousticModel(model.acousticModel))
        return std::nullopt;
    // The order is the preference: the first name that is a regular file wins.
    for (const QString& candidate : {name + QStringLiteral(".lm.bin"), name + QStringLiteral(".lm"),
                                     name + QStringLiteral(".lm.dmp")}) {
        if (DataFile::isRegularFile(folder + QLatin1Char('/') + candidate)) {
            model.languageModel = folder + QLatin1Char('/') + candidate;
            break;
        }
    }
    // Sorted by name, so that among several dictionaries the same one is taken each time.
    const QStringList dictionaries =
        QDir(folder).entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
    if (model.languageModel.isEmpty() || dictionaries.isEmpty())
        return std::nullopt;
    model.dictionary = folder + QLatin1Char('/') + dictionaries.first();
    model.removable = false;
    if (!loadable(model))
        return std::nullopt;
    return model;
}

std::optional<QString> packPath(const QString& folder, const QJsonObject& manifest,
                                const QString& key) {
    // A key that is missing or not a string reads as empty, and so rejects the pack.
    const QString relative = manifest.value(key).toString();
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return std::nullopt;
    // Resolves ".." in the text before the check, which then judges the real target: "a/../../x"
    // in "/p/en" becomes "/p/x".
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (!PackFolders::isInside(path, folder))
        return std::nullopt;
    return path;
}

} // namespace

bool loadable(const SpeechModel& model) {
    return isAcousticModel(model.acousticModel) && DataFile::isRegularFile(model.dictionary) &&
           DataFile::isRegularFile(model.languageModel);
}

std::optional<SpeechModel> readPack(const QString& folder) {
    // Read without blocking, and only a regular file: anything else in the manifest's place
    // (a pipe that nobody writes) would stop the scan, which runs while the window is made.
    const Result<QByteArray, DataFile::Failure> bytes =
        DataFile::read(folder + QStringLiteral("/pack.json"), maximumManifestSize);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject manifest = document.object();
    SpeechModel model;
    model.folder = folder;
    model.locale = localeFromFolderName(manifest.value(QStringLiteral("locale")).toString());
    model.removable = true;
    // A rate that is missing or not an integer counts as 16000, whereas a number outside 8000 to
    // 48000 rejects the pack below.
    model.sampleRate = manifest.value(QStringLiteral("sampleRate")).toInt(16000);
    const auto acoustic = packPath(folder, manifest, QStringLiteral("acousticModel"));
    const auto dictionary = packPath(folder, manifest, QStringLiteral("dictionary"));
    const auto language = packPath(folder, manifest, QStringLiteral("languageModel"));
    if (model.locale.isEmpty() || !acoustic || !dictionary || !language ||
        model.sampleRate < 8000 || model.sampleRate > 48000)
        return std::nullopt;
    model.acousticModel = *acoustic;
    model.dictionary = *dictionary;
    model.languageModel = *language;
    if (!loadable(model))
        return std::nullopt;
    return model;
}

// A folder that does not exist lists no entries and so adds no models.
std::vector<SpeechModel> scan(const QString& systemFolder, const QString& packFolder) {
    std::vector<SpeechModel> system;
    std::vector<SpeechModel> packs;
    const QDir systemDir(systemFolder);
    for (const QString& name : systemDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (auto model = readSystemModel(systemDir.filePath(name)))
            system.push_back(*model);
    const QDir packDir(packFolder);
    for (const QString& name : packDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (auto model = readPack(packDir.filePath(name)))
            packs.push_back(*model);
    auto byLocale = [](const SpeechModel& a, const SpeechModel& b) { return a.locale < b.locale; };
    // Stable, so models of one locale stay in the order of their folder names. The order matters
    // to callers that take the first match for a locale: a package's model comes before a pack's.
    std::stable_sort(system.begin(), system.end(), byLocale);
    std::stable_sort(packs.begin(), packs.end(), byLocale);
    system.insert(system.end(), packs.begin(), packs.end());
    return system;
}

} // namespace parvane::SpeechModels
