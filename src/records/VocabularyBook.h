#pragma once

#include "dictionary/DictionaryRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

/// One folder of the vocabulary book; `parent` none is the top of the book.
struct WordFolder {
    QUuid id;
    std::optional<QUuid> parent;
    QString name;

    bool operator==(const WordFolder&) const = default;
};

/// One saved word: the dictionary entry as it was when saved, in `folder` (none: the top).
struct BookWord {
    QUuid id;
    std::optional<QUuid> folder;
    VocabularyEntry entry;

    bool operator==(const BookWord&) const = default;
};

/// The vocabulary book of the active account: one JSON file ("单词本/词条.json" in the
/// account's workspace) of folders and saved words. Every change rereads the file, checks the
/// book's rules on what is on disk (folder names unique per parent without regard to case, no
/// word twice in one folder by its dictionary key) and writes the whole file atomically. A file
/// that exists but does not decode is never overwritten: the book turns unreadable, keeps what
/// it last held and refuses every change until a reread succeeds.
///
/// Main thread only; all file work is synchronous (the file is small).
class VocabularyBook : public QObject {
    Q_OBJECT
public:
    /// `file` none: the default book file of the account active now. Reads the file at once.
    explicit VocabularyBook(std::optional<QString> file = std::nullopt, QObject* parent = nullptr);

    /// The default book file of the active account.
    static QString defaultFile();

    const QString& file() const { return file_; }
    const QList<WordFolder>& folders() const { return folders_; }
    const QList<BookWord>& words() const { return words_; }
    /// False after the file existed but could not be read or decoded.
    bool readable() const { return readable_; }
    /// The last failure for the user, in the interface language; empty after a good read/save.
    const QString& error() const { return error_; }
    /// Whether the folders and words held are placed differently from the file's (see
    /// `repairedInView`): true after a read that moved something, until a read that moves
    /// nothing or a save (which writes the book as held).
    bool placedInView() const { return placedInView_; }

    /// Rereads the file: a missing file is an empty book.
    void refresh();
    // The changes below reread the file first, which replaces `folders` and `words`: they take
    // their arguments by value, so a caller may pass an element of those lists.

    /// Creates a folder named `name` (trimmed) inside `parent`; true when created and saved.
    bool createFolder(QString name, std::optional<QUuid> parent);
    /// Saves `entry` unchanged into `folder`; true when added and saved.
    bool add(VocabularyEntry entry, std::optional<QUuid> folder);
    /// Removes the saved word with the word's id and saves, also when none matched.
    void removeWord(BookWord word);
    /// The folders from the top of the book down to `folder`, stopping at a missing parent or
    /// a cycle; from the folders in memory.
    QList<WordFolder> folderPath(const WordFolder& folder) const;

    /// Puts what no path from the top reaches at the top level, in memory only: a folder that
    /// names itself or a missing folder as its parent, every folder of a cycle of parents, and
    /// a word in a missing folder, unless a word of its key is at the top already (no folder
    /// holds a word twice): such a word keeps its folder, unseen, and moves up once the top
    /// has no word of its key. True when anything moved. The file keeps its structure until
    /// the next change writes the book.
    static bool repairedInView(QList<WordFolder>& folders, QList<BookWord>& words);

    /// The file's document for a book (compact JSON, upper-case UUIDs, no nulls).
    static QByteArray encode(const QList<WordFolder>& folders, const QList<BookWord>& words);
    /// The book a document holds, or none when a required key is missing, a type is wrong or a
    /// UUID is malformed.
    struct Decoded {
        QList<WordFolder> folders;
        QList<BookWord> words;
    };
    static std::optional<Decoded> decode(const QByteArray& bytes);

signals:
    /// The folders or the words changed.
    void recordsChanged();
    void readableChanged();
    void errorChanged();

private:
    bool save(const QList<WordFolder>& folders, const QList<BookWord>& words);
    void setRecords(QList<WordFolder> folders, QList<BookWord> words);
    void setReadable(bool readable);
    void setError(const QString& error);

    QString file_;
    QList<WordFolder> folders_;
    QList<BookWord> words_;
    bool readable_ = true;
    QString error_;
    bool placedInView_ = false;
};

} // namespace parvane
