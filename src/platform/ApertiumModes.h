#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace parvane {

/// One Apertium translation direction ("mode"), such as "eng-spa".
struct ApertiumMode {
    QString name;       ///< "eng-spa", "spa-eng_US"
    QString source;     ///< BCP-47 code of its source language ("en")
    QString target;     ///< BCP-47 code of its target language ("es", "en-US")
    QString file;       ///< the mode file
    QString dataFolder; ///< the folder the mode's data files must lie in
    bool userPack = false;
};

/// One program of a mode's pipeline, with its arguments.
struct ApertiumStage {
    QString program; ///< full path of the executable
    QStringList arguments;
    bool nullFlush = false; ///< the program flushes its output at every NUL ("-z")
};

namespace ApertiumModes {

/// The installed packages' modes folder (/usr/share/apertium/modes).
QString systemFolder();

/// "eng" → "en", "spa" → "es", "eng_US" → "en-US", "hbs" → "hbs": an Apertium language name
/// as a BCP-47 code (ISO 639-1 where one exists).
QString languageCode(const QString& apertiumName);

/// The pair modes of the installed packages (`systemFolder`) and of the translation packs in
/// `packFolder` (each pack a folder with a "modes" subfolder), packages first, each group by
/// name. Only modes named "<source>-<target>" count; helper modes ("eng-spa-tagger") do not.
std::vector<ApertiumMode> scan(const QString& systemFolder, const QString& packFolder);

/// Reads a mode file into the programs to run, without a shell. Each stage must be one of the
/// Apertium tools, every file it names must lie in the mode's data folder (a relative path is
/// taken from that folder), and nothing else of shell syntax may appear; a mode file that asks
/// for more is refused with the reason in `error`. "$1" becomes the generator's option for
/// text without unknown-word marks ("-n"), "$2" (extra tagger options) is dropped, word-blank
/// helpers are left out (plain text has no word blanks), and each tool gets "-z" so that it
/// flushes after every sentence.
std::optional<std::vector<ApertiumStage>> pipeline(const ApertiumMode& mode, QString* error);

/// Text in Apertium's stream format: its reserved characters escaped, line breaks and tabs as
/// spaces.
QString escape(const QString& text);
/// The reverse of `escape` for the translator's output.
QString unescape(const QString& text);

} // namespace ApertiumModes

} // namespace parvane
