/*
 * Holds a tree of folders and the words placed in them as a copy of one JSON file. A read passes
 * through `decode` and `repairedInView` before it replaces the lists held. A change rereads first,
 * tests its rule on the fresh lists, builds a changed copy and gives it to `save`, which replaces
 * the lists only after the write has succeeded. A file that is there but gives no book clears the
 * readable flag, and changes then stop before anything is written.
 */
#include "records/VocabularyBook.h"

#include "dictionary/WordDatabase.h"
#include "platform/Date.h"
#include "records/RecordFiles.h"
#include "records/RecordJson.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace parvane {
namespace {

// Read, write and enter for the owner; nothing for group or others.
constexpr mode_t folderMode = 0700;

QJsonObject folderJson(const WordFolder& folder) {
    QJsonObject object{{QStringLiteral("id"), uuidString(folder.id)},
                       {QStringLiteral("name"), folder.name}};
    // A folder at the top gets no key at all, which is how `decode` recognises the top.
    if (folder.parent)
        object.insert(QStringLiteral("parent"), uuidString(*folder.parent));
    return object;
}

QJsonObject wordJson(const BookWord& word) {
    QJsonObject object{{QStringLiteral("id"), uuidString(word.id)},
                       {QStringLiteral("entry"), word.entry.toJson()}};
    if (word.folder)
        object.insert(QStringLiteral("folder"), uuidString(*word.folder));
    return object;
}

// A UUID under `key`: required, or optional (absent; never null).
bool readUuid(const QJsonObject& object, const QString& key, bool required,
              std::optional<QUuid>& out) {
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return !required;
    const std::optional<QUuid> uuid = RecordJson::uuidFromValue(*found);
    // A malformed UUID fails even where the key is optional, so a damaged parent is not mistaken
    // for the top of the book.
    if (!uuid)
        return false;
    out = uuid;
    return true;
}

bool sameParent(const std::optional<QUuid>& a, const std::optional<QUuid>& b) {
    return a == b;
}

} // namespace

VocabularyBook::VocabularyBook(std::optional<QString> file, QObject* parent)
    : QObject(parent), file_(file ? *file : defaultFile()) {
    // Nothing can be connected to the signals of this first read yet; whoever creates the book
    // takes its state from the getters.
    refresh();
}

QString VocabularyBook::defaultFile() {
    // The root is asked for at the time of the call. A book keeps the path it was built with, so
    // it does not follow a later change of account.
    return QDir(AccountWorkspace::root()).filePath(QStringLiteral("单词本/词条.json"));
}

QByteArray VocabularyBook::encode(const QList<WordFolder>& folders, const QList<BookWord>& words) {
    QJsonArray folderArray, wordArray;
    for (const WordFolder& folder : folders)
        folderArray.append(folderJson(folder));
    for (const BookWord& word : words)
        wordArray.append(wordJson(word));
    return RecordJson::compact(QJsonObject{{QStringLiteral("folders"), folderArray},
                                           {QStringLiteral("words"), wordArray}});
}

// All or nothing: one bad record rejects the whole document. Skipping it would lose it for good,
// since the next save writes the complete lists back over the file.
std::optional<VocabularyBook::Decoded> VocabularyBook::decode(const QByteArray& bytes) {
    const std::optional<QJsonObject> document = RecordJson::parseObject(bytes);
    if (!document)
        return std::nullopt;
    // A missing key comes back as an undefined value, so the array test below covers absent keys
    // as well as wrong types.
    const QJsonValue folders = document->value(QStringLiteral("folders"));
    const QJsonValue words = document->value(QStringLiteral("words"));
    if (!folders.isArray() || !words.isArray())
        return std::nullopt;
    Decoded decoded;
    for (const QJsonValue& value : folders.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        std::optional<QUuid> id, parent;
        const QJsonValue name = object.value(QStringLiteral("name"));
        // A required UUID that was read is always set, which is what lets `*id` be used below.
        if (!readUuid(object, QStringLiteral("id"), true, id) ||
            !readUuid(object, QStringLiteral("parent"), false, parent) || !name.isString())
            return std::nullopt;
        decoded.folders.append(WordFolder{*id, parent, name.toString()});
    }
    for (const QJsonValue& value : words.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        std::optional<QUuid> id, folder;
        const QJsonValue entry = object.value(QStringLiteral("entry"));
        if (!readUuid(object, QStringLiteral("id"), true, id) ||
            !readUuid(object, QStringLiteral("folder"), false, folder) || !entry.isObject())
            return std::nullopt;
        std::optional<VocabularyEntry> decodedEntry = VocabularyEntry::fromJson(entry.toObject());
        if (!decodedEntry)
            return std::nullopt;
        decoded.words.append(BookWord{*id, folder, std::move(*decodedEntry)});
    }
    return decoded;
}

void VocabularyBook::refresh() {
    // No file counts as an empty, readable book, so that the first change can create it.
    if (!RecordFiles::exists(file_)) {
        placedInView_ = false;
        setRecords({}, {});
        setReadable(true);
        setError(QString());
        return;
    }
    const RecordResult<QByteArray> bytes = RecordFiles::read(file_);
    // A failed read and a document that does not decode end the same way, in the unreadable state.
    std::optional<Decoded> decoded = bytes ? decode(*bytes) : std::nullopt;
    if (!decoded) {
        // What was shown stays; the file is left exactly as it is.
        setReadable(false);
        setError(L("单词本读取失败，原文件仍在本机。"));
        return;
    }
    // Set before `setRecords`, whose signal may lead a listener to ask for this flag.
    placedInView_ = repairedInView(decoded->folders, decoded->words);
    setRecords(std::move(decoded->folders), std::move(decoded->words));
    setReadable(true);
    setError(QString());
}

bool VocabularyBook::repairedInView(QList<WordFolder>& folders, QList<BookWord>& words) {
    QHash<QUuid, qsizetype> index;
    // If two folders share an id, the later position replaces the earlier one.
    for (qsizetype i = 0; i < folders.size(); ++i)
        index.insert(folders[i].id, i);
    bool repaired = false;
    // Each folder's chain of parents is followed once: a chain ends at the top (fine), at a
    // missing parent (that folder moves up) or back on itself (every folder of the cycle
    // moves up).
    enum : char { unseen, onPath, settled };
    // `unseen` folders have not been walked, `onPath` ones belong to the present walk, and
    // `settled` ones are finished. A walk that meets a settled folder stops there, so no folder is
    // walked twice.
    QList<char> state(folders.size(), unseen);
    for (qsizetype start = 0; start < folders.size(); ++start) {
        QList<qsizetype> path;
        qsizetype at = start;
        while (state[at] == unseen) {
            state[at] = onPath;
            path.append(at);
            const std::optional<QUuid>& parent = folders[at].parent;
            if (!parent)
                break;
            const auto found = index.constFind(*parent);
            if (found == index.constEnd()) {
                folders[at].parent.reset();
                repaired = true;
                break;
            }
            at = *found;
        }
        // A walk that ended at the top or at a missing parent also stops on an `onPath` folder,
        // but one without a parent; the second test tells them apart. Example: X is in A, A in B
        // and B in A. The path is X, A, B and `at` returns to A, at index 1, so A and B move to
        // the top and X stays inside A.
        if (state[at] == onPath && folders[at].parent) {
            // Back on this walk's own path: the folders from `at` on form the cycle.
            for (qsizetype i = path.indexOf(at); i >= 0 && i < path.size(); ++i)
                folders[path[i]].parent.reset();
            repaired = true;
        }
        for (qsizetype i : path)
            state[i] = settled;
    }
    // A word of a missing folder joins the top unless a word of its key is there already.
    QSet<QString> topKeys;
    // Collected in a pass of its own, so a word already at the top wins over a stray one wherever
    // they stand in the list.
    for (const BookWord& word : words)
        if (!word.folder)
            topKeys.insert(WordDatabase::key(word.entry.word));
    for (BookWord& word : words)
        if (word.folder && !index.contains(*word.folder)) {
            const QString key = WordDatabase::key(word.entry.word);
            if (topKeys.contains(key))
                continue;
            // Of two stray words with the same key, the first moves up and the second then finds
            // the key taken.
            topKeys.insert(key);
            word.folder.reset();
            repaired = true;
        }
    return repaired;
}

bool VocabularyBook::createFolder(QString name, std::optional<QUuid> parent) {
    refresh();
    if (!readable_)
        return false;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Names are compared in the interface language's locale, so "Notes" and "notes" clash under
    // one parent but may both exist under different ones.
    QCollator collator(locale(currentInterfaceLanguage()));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const WordFolder& folder : folders_)
        if (sameParent(folder.parent, parent) && collator.compare(trimmed, folder.name) == 0) {
            setError(L("该位置已经有同名文件夹。"));
            return false;
        }
    // The change is made on a copy; if the save fails, the book still holds what the file holds.
    QList<WordFolder> folders = folders_;
    folders.append(WordFolder{QUuid::createUuid(), parent, trimmed});
    return save(folders, words_);
}

bool VocabularyBook::add(VocabularyEntry entry, std::optional<QUuid> folder) {
    refresh();
    if (!readable_)
        return false;
    const QString key = WordDatabase::key(entry.word);
    for (const BookWord& word : words_)
        if (sameParent(word.folder, folder) && WordDatabase::key(word.entry.word) == key) {
            // The reread has already emptied the error, so the same refusal twice in a row is
            // signalled both times.
            setError(L("这个单词已在所选文件夹中。"));
            return false;
        }
    QList<BookWord> words = words_;
    words.append(BookWord{QUuid::createUuid(), folder, entry});
    return save(folders_, words);
}

void VocabularyBook::removeWord(BookWord word) {
    refresh();
    if (!readable_)
        return;
    QList<BookWord> words = words_;
    // Matched by id, not by spelling: the same word saved in another folder stays.
    words.removeIf([&](const BookWord& saved) { return saved.id == word.id; });
    save(folders_, words);
}

QList<WordFolder> VocabularyBook::folderPath(const WordFolder& folder) const {
    // Starts with the given folder itself, whether or not the book still holds it, then climbs to
    // the parents. The list grows from the bottom up and is turned round at the end.
    QList<WordFolder> path{folder};
    QSet<QUuid> visited{folder.id};
    WordFolder current = folder;
    while (current.parent) {
        const QUuid parent = *current.parent;
        // Without this stop, a cycle of parents would keep the loop running for ever.
        if (visited.contains(parent))
            break;
        visited.insert(parent);
        const auto found = std::find_if(folders_.begin(), folders_.end(),
                                        [&](const WordFolder& f) { return f.id == parent; });
        if (found == folders_.end())
            break;
        path.append(*found);
        current = *found;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

bool VocabularyBook::save(const QList<WordFolder>& folders, const QList<BookWord>& words) {
    if (!readable_)
        return false;
    const RecordResult<void> made =
        RecordFiles::makeFolder(QFileInfo(file_).absolutePath(), folderMode);
    // Starts as the result of making the folder, so a failure there reaches the same error branch
    // as a failed write.
    RecordResult<void> written = made;
    if (made) {
        written = RecordFiles::writeAtomically(file_, encode(folders, words));
    }
    if (!written) {
        setError(L("单词本保存失败：{0}", written.error().description()));
        return false;
    }
    // The file now has the placement held in memory, so nothing is merely placed in view any more.
    placedInView_ = false;
    setRecords(folders, words);
    setError(QString());
    return true;
}

// Taken by value because `save` may be given `folders_` or `words_` itself: the copies exist
// before the members are overwritten. Both lists are replaced before the signal, so no listener
// sees new folders with old words. The signal is sent after every read that succeeds, even when
// nothing differs.
void VocabularyBook::setRecords(QList<WordFolder> folders, QList<BookWord> words) {
    folders_ = std::move(folders);
    words_ = std::move(words);
    emit recordsChanged();
}

void VocabularyBook::setReadable(bool readable) {
    if (readable_ == readable)
        return;
    readable_ = readable;
    emit readableChanged();
}

void VocabularyBook::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

} // namespace parvane
