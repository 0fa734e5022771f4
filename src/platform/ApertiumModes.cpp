/*
 * Finds Apertium mode files and turns one into a list of programs with arguments, so that no shell
 * has to interpret it. The scan goes by file names alone and opens no mode; the pipeline step
 * reads the chosen file, splits it into stages and checks each program, option and data file. The
 * first thing it does not accept ends the work with an error text and no partial result. Two
 * further helpers escape text for Apertium's stream format and take the escapes out again.
 */
#include "platform/ApertiumModes.h"

#include "platform/DataFile.h"
#include "platform/PackFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>
#include <unicode/uloc.h>

namespace parvane {

namespace ApertiumModes {

QString systemFolder() {
    return QStringLiteral("/usr/share/apertium/modes");
}

namespace {

// A mode file is one line of a few hundred characters; one far larger is no mode file.
constexpr qint64 maximumModeSize = 1 << 16;

// Turns ICU's list round, from three-letter to two-letter codes, so "eng" gives "en". Built once,
// on first use. Where several codes share a three-letter form, the first in ICU's order is kept.
const QHash<QString, QString>& threeToTwo() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        for (const char* const* code = uloc_getISOLanguages(); code && *code; ++code) {
            const char* three = uloc_getISO3Language(*code);
            if (three && *three && !result.contains(QLatin1String(three)))
                result.insert(QString::fromLatin1(three), QString::fromLatin1(*code));
        }
        return result;
    }();
    return table;
}

// Accepts exactly two languages, each with at most one variant: "eng-cat_valencia" is captured as
// "eng" and "cat_valencia". A name with a third part, such as "eng-cat-tagger", does not match and
// scan leaves it out.
const QRegularExpression& pairName() {
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z]{2,3}(?:_[A-Za-z0-9]+)?)-([a-z]{2,3}(?:_[A-Za-z0-9]+)?)$"));
    return pattern;
}

// Whether pipeline must make sure the program gets "-z", the option that makes it flush its output
// at each null character.
struct Tool {
    bool nullFlush;
};

// The programs a mode may run. Anything else in a mode file is refused: a translation pack is
// data, and its mode file must not be able to start other programs.
const std::map<QString, Tool>& tools() {
    // Looked up by bare program name. The entries marked false run with the mode's own arguments
    // and get no "-z" added.
    static const std::map<QString, Tool> table = {
        {QStringLiteral("lt-proc"), {true}},
        {QStringLiteral("apertium-tagger"), {true}},
        {QStringLiteral("apertium-pretransfer"), {true}},
        {QStringLiteral("apertium-transfer"), {true}},
        {QStringLiteral("apertium-interchunk"), {true}},
        {QStringLiteral("apertium-postchunk"), {true}},
        {QStringLiteral("apertium-posttransfer"), {true}},
        {QStringLiteral("lrx-proc"), {true}},
        {QStringLiteral("cg-proc"), {true}},
        {QStringLiteral("vislcg3"), {false}},
        {QStringLiteral("hfst-proc"), {false}},
    };
    return table;
}

// These two are left out of the pipeline instead of being refused, so a mode that uses them still
// works.
bool isWordBlankHelper(const QString& name) {
    return name == QLatin1String("apertium-wblank-attach") ||
           name == QLatin1String("apertium-wblank-detach");
}

// Splits a mode file into stages of words, honouring single and double quotes. Refuses every
// other piece of shell syntax.
std::optional<std::vector<QStringList>> words(const QString& text, QString* error) {
    // Starts with one open stage: a file without a pipe sign is a single stage, and an empty file
    // leaves that stage empty, which is refused at the end.
    std::vector<QStringList> stages(1);
    QString word;
    // Tells an empty quoted word from no word at all: '' yields an empty argument, while two
    // spaces in a row yield nothing.
    bool inWord = false;
    auto endWord = [&] {
        if (inWord)
            stages.back().append(word);
        word.clear();
        inWord = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int close = text.indexOf(c, i + 1);
            if (close < 0) {
                *error = QStringLiteral("An unclosed quote in the mode file.");
                return std::nullopt;
            }
            // Quoted text joins whatever touches it, as in a shell: a'b c'd becomes the one word
            // "ab cd". Inside double quotes a shell would still expand $, backticks and
            // backslashes, so these are refused there; single quotes keep them as plain
            // characters.
            const QString quoted = text.mid(i + 1, close - i - 1);
            if (c == QLatin1Char('"') &&
                (quoted.contains(QLatin1Char('$')) || quoted.contains(QLatin1Char('`')) ||
                 quoted.contains(QLatin1Char('\\')))) {
                *error = QStringLiteral("Shell expansion in the mode file is not allowed.");
                return std::nullopt;
            }
            word += quoted;
            inWord = true;
            // Moves to the closing quote; the loop's own step then goes past it.
            i = close;
        } else if (c.isSpace()) {
            endWord();
        } else if (c == QLatin1Char('|')) {
            endWord();
            stages.emplace_back();
        } else if (c == QLatin1Char('$')) {
            // Only $1 and $2 standing alone are let through, for pipeline to replace. "$10", "x$1"
            // and "$HOME" are all refused.
            if (i + 1 < text.size() &&
                (text[i + 1] == QLatin1Char('1') || text[i + 1] == QLatin1Char('2')) && !inWord &&
                (i + 2 >= text.size() || text[i + 2].isSpace() ||
                 text[i + 2] == QLatin1Char('|'))) {
                stages.back().append(text.mid(i, 2));
                ++i;
            } else {
                *error = QStringLiteral("Shell expansion in the mode file is not allowed.");
                return std::nullopt;
            }
        } else if (QStringLiteral(";&<>()`\\*?[]{}~#!").contains(c)) {
            *error = QStringLiteral("Shell syntax \"%1\" in the mode file is not allowed.").arg(c);
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space or pipe sign after it to end it.
    endWord();
    // Catches "a | | b" and a pipe sign at either end. Pipeline reads the first word of each stage
    // without checking, so no stage may be empty.
    for (const QStringList& stage : stages)
        if (stage.isEmpty()) {
            *error = QStringLiteral("An empty stage in the mode file.");
            return std::nullopt;
        }
    return stages;
}

} // namespace

// Builds a language tag from an Apertium name: "por_BR" gives "pt-BR" and "cat_valencia" gives
// "ca-valencia". An empty name gives an empty string.
QString languageCode(const QString& apertiumName) {
    const QStringList parts = apertiumName.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString language = parts[0].toLower();
    // A three-letter code without an entry in the table is kept as it is.
    if (language.size() == 3)
        language = threeToTwo().value(language, language);
    QStringList code{language};
    for (int i = 1; i < parts.size(); ++i) {
        // The length decides what a part is: two characters, or three starting with a digit, are a
        // region in capitals; four are a script such as "Latn"; five to eight are a variant in
        // lower case. Other lengths are dropped.
        const QString& part = parts[i];
        if (part.size() == 2 || (part.size() == 3 && part[0].isDigit()))
            code.append(part.toUpper());
        else if (part.size() == 4)
            code.append(part.left(1).toUpper() + part.mid(1).toLower());
        else if (part.size() >= 5 && part.size() <= 8)
            code.append(part.toLower());
    }
    return code.join(QLatin1Char('-'));
}

// System modes come first, then the packs in name order. A pair found in several places is listed
// once for each, and a folder that does not exist adds nothing.
std::vector<ApertiumMode> scan(const QString& systemFolder, const QString& packFolder) {
    std::vector<ApertiumMode> result;
    auto readFolder = [&](const QString& modesFolder, const QString& dataFolder, bool userPack) {
        std::vector<ApertiumMode> found;
        const QDir dir(modesFolder);
        for (const QString& file :
             dir.entryList({QStringLiteral("*.mode")}, QDir::Files, QDir::Name)) {
            // Cuts off the five characters of ".mode".
            const QString name = file.chopped(5);
            const auto match = pairName().match(name);
            if (!match.hasMatch())
                continue;
            ApertiumMode mode;
            mode.name = name;
            mode.source = languageCode(match.captured(1));
            mode.target = languageCode(match.captured(2));
            mode.file = dir.filePath(file);
            mode.dataFolder = dataFolder;
            mode.userPack = userPack;
            found.push_back(mode);
        }
        result.insert(result.end(), found.begin(), found.end());
    };
    // The data folder is the one above the modes: "/usr/share/apertium/modes" gives
    // "/usr/share/apertium". For a pack it is the pack's own folder.
    readFolder(systemFolder, QFileInfo(systemFolder).absolutePath(), false);
    const QDir packs(packFolder);
    for (const QString& pack : packs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        readFolder(packs.filePath(pack) + QStringLiteral("/modes"), packs.filePath(pack), true);
    return result;
}

std::optional<std::vector<ApertiumStage>> pipeline(const ApertiumMode& mode, QString* error) {
    // Callers may pass no error pointer; the messages then go to this local string and every later
    // write needs no check.
    QString ignored;
    if (!error)
        error = &ignored;
    // Read without blocking and only as a regular file: a pipe in a pack's modes folder would
    // stop the session that opens the mode.
    const Result<QByteArray, DataFile::Failure> bytes = DataFile::read(mode.file, maximumModeSize);
    if (!bytes) {
        *error = QStringLiteral("The mode file %1 cannot be read.").arg(mode.file);
        return std::nullopt;
    }
    const auto stages = words(QString::fromUtf8(*bytes).trimmed(), error);
    if (!stages)
        return std::nullopt;
    std::vector<ApertiumStage> result;
    for (const QStringList& stageWords : *stages) {
        // "/usr/bin/lt-proc" is reduced to "lt-proc" for the lookup. A path into any other folder
        // is refused, and this is tested before the helpers are skipped, so it holds for them too.
        const QString name = QFileInfo(stageWords[0]).fileName();
        if (stageWords[0].contains(QLatin1Char('/')) &&
            QFileInfo(stageWords[0]).absolutePath() != QLatin1String("/usr/bin")) {
            *error = QStringLiteral("The mode runs %1, which is not an Apertium tool.")
                         .arg(stageWords[0]);
            return std::nullopt;
        }
        if (isWordBlankHelper(name))
            continue;
        const auto tool = tools().find(name);
        if (tool == tools().end()) {
            *error = QStringLiteral("The mode runs %1, which is not an Apertium tool.").arg(name);
            return std::nullopt;
        }
        ApertiumStage stage;
        // Searched by bare name along PATH; a directory written in the mode is not used to start
        // the program.
        stage.program = QStandardPaths::findExecutable(name);
        if (stage.program.isEmpty()) {
            *error = QStringLiteral("The program %1 is not installed.").arg(name);
            return std::nullopt;
        }
        stage.nullFlush = tool->second.nullFlush;
        // One or two dashes, then letters, digits and inner dashes: "-g" and "--some-option" pass.
        // "--file=/x" does not, because a path tucked into an option would miss the file check
        // below.
        static const QRegularExpression option(QStringLiteral("^-{1,2}[A-Za-z0-9][A-Za-z0-9-]*$"));
        for (int i = 1; i < stageWords.size(); ++i) {
            const QString& argument = stageWords[i];
            // The placeholders stand for arguments a caller would give the mode. Here $1 always
            // becomes "-n" and $2 is dropped.
            if (argument == QLatin1String("$1")) {
                stage.arguments.append(QStringLiteral("-n"));
            } else if (argument == QLatin1String("$2")) {
                continue;
            } else if (argument.startsWith(QLatin1Char('-'))) {
                if (!option.match(argument).hasMatch()) {
                    *error = QStringLiteral("The option %1 in the mode file is not allowed.")
                                 .arg(argument);
                    return std::nullopt;
                }
                stage.arguments.append(argument);
            } else {
                // The path is cleaned before it is compared, so ".." cannot hide where it leads:
                // with the data folder "/p/spa-cat", "../x.bin" becomes "/p/x.bin" and is refused.
                // Any word that is not an option must name an existing file, so a plain number is
                // refused as well.
                const QString path =
                    QDir::isAbsolutePath(argument)
                        ? QDir::cleanPath(argument)
                        : QDir::cleanPath(mode.dataFolder + QLatin1Char('/') + argument);
                if (!PackFolders::isInside(path, mode.dataFolder) || !QFileInfo(path).isFile()) {
                    *error = QStringLiteral("The mode names the file %1 outside its data.")
                                 .arg(argument);
                    return std::nullopt;
                }
                stage.arguments.append(path);
            }
        }
        // Put in front so that it precedes the file names: "lt-proc -w x.bin" gets the arguments
        // "-z", "-w" and the file's full path. A mode that already has "-z" is not given a second
        // one.
        if (stage.nullFlush && !stage.arguments.contains(QStringLiteral("-z")))
            stage.arguments.prepend(QStringLiteral("-z"));
        result.push_back(stage);
    }
    // Reached when every stage was one of the skipped helpers.
    if (result.empty()) {
        *error = QStringLiteral("The mode runs no program.");
        return std::nullopt;
    }
    return result;
}

// Puts a backslash before each reserved character, so "a[b]" becomes "a\[b\]". Line breaks, tabs
// and null characters become spaces instead; a null inside the text would look like the end of the
// input to a program run with "-z".
QString escape(const QString& text) {
    static const QString reserved = QStringLiteral("\\[]^$/@<>{}~#*|");
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
            c == QChar(0)) {
            result += QLatin1Char(' ');
            continue;
        }
        if (reserved.contains(c))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

// Drops each backslash and keeps the character after it, so a doubled backslash gives one. A
// single backslash at the very end has nothing to escape and stays. Spaces that escape put in
// place of line breaks are not turned back.
QString unescape(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
            ++i;
        result += text[i];
    }
    return result;
}

} // namespace ApertiumModes

} // namespace parvane
