#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace parvane {

/// One installed speech model: what the recognizer needs to load for one locale.
struct SpeechModel {
    QString locale;        ///< BCP-47 code, e.g. "en-US"
    QString folder;        ///< the model's own folder
    QString acousticModel; ///< folder with the acoustic model ("mdef", "means", …)
    QString dictionary;    ///< pronunciation dictionary file
    QString languageModel; ///< n-gram language model file (.lm, .lm.bin or .dmp)
    int sampleRate = 16000;
    bool removable = false; ///< a pack in the data home; false for an installed package's model
};

/// Finds the speech models on this computer. Two kinds of folder count as installed:
/// - the model folder of the installed pocketsphinx packages (the folder pkg-config names at
///   build time, else /usr/share/pocketsphinx/model): each subfolder such as "en-us" with the
///   acoustic model in a folder of the same name, "<name>.lm.bin" and a "*.dict" file;
/// - speech packs in `PackFolders::speech()`: each a folder named by its locale holding a
///   "pack.json" manifest {"locale", "acousticModel", "dictionary", "languageModel",
///   "sampleRate"} whose paths are relative to the pack folder and stay inside it.
namespace SpeechModels {

/// The packages' model folder in use.
QString systemFolder();

/// Every usable model: the packages' ones first, then the packs, each group by locale. A
/// folder that lacks a file, holds one that is not a regular file, or whose manifest is
/// malformed or points outside the pack, is left out.
std::vector<SpeechModel> scan(const QString& systemFolder, const QString& packFolder);

/// Reads one pack folder; none when it is not a usable speech pack. The manifest is read
/// without blocking and only as a regular file.
std::optional<SpeechModel> readPack(const QString& folder);

/// Whether every file the decoder opens for the model is a regular file (links to regular
/// files count): the acoustic model folder's files, the dictionary and the language model. A
/// pipe or a device among them would stall the decoder that opens it.
bool loadable(const SpeechModel& model);

/// "en-us" → "en-US", "zh_cn" → "zh-CN": a folder name written as a BCP-47 code.
QString localeFromFolderName(const QString& name);

} // namespace SpeechModels

} // namespace parvane
