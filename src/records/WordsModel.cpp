/*
 * Holds the state of a page with two tabs, dictionary lookup and vocabulary book, and emits
 * `changed` when the view should read it again. Searching and opening a translation share one
 * pending slot: starting either cancels the other and raises a generation number, by which a late
 * answer is recognised and dropped. Adding a word by hand stands outside that slot and finishes
 * even after the model is gone. Saved words and folders live in the `VocabularyBook`, whose
 * signals are passed on as `changed`.
 */
#include "records/WordsModel.h"

#include "dictionary/WordDatabase.h"
#include "language/DictionaryLookup.h"
#include "platform/DetachedTask.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QCollator>
#include <QCoroTask>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace parvane {

QString rawValue(WordPage page) {
    return QString::fromUtf8(page == WordPage::lookup ? LK("查词") : LK("单词本"));
}

std::optional<WordPage> wordPageFromRaw(const QString& raw) {
    // Compares through `rawValue`, so reading and writing a page cannot drift apart; an unknown
    // text gives none.
    for (WordPage page : {WordPage::lookup, WordPage::book})
        if (rawValue(page) == raw)
            return page;
    return std::nullopt;
}

namespace {

// The parameters are values because the coroutine may still be running after its caller's
// variables are gone.
QCoro::Task<WordDatabase::LookupResult> lookUp(QString text, WordsModelOptions options,
                                               CancellationToken cancel) {
    if (options.useDefaultDictionary) {
        WordDatabase::LookupResult result = co_await DictionaryLookup::search(text, cancel);
        co_return result;
    }
    // A dictionary of none is handed on as none; it does not fall back to the call for the default
    // dictionary.
    std::optional<QString> resource = options.dictionary;
    WordDatabase::LookupResult result = co_await DictionaryLookup::search(text, resource, cancel);
    co_return result;
}

// The localized standard order: case ignored, runs of digits by value.
QCollator standardCollator() {
    QCollator collator(locale(currentInterfaceLanguage()));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Puts "Unit 2" before "Unit 10".
    collator.setNumericMode(true);
    return collator;
}

// Saves a word added by hand into `file` when its page is gone.
bool addToFile(const QString& file, const VocabularyEntry& entry,
               const std::optional<QUuid>& folder) {
    VocabularyBook book(file);
    return book.add(entry, folder);
}

} // namespace

// `store_` and `book_` are built from `options_`, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so `options_` has to stay declared
// before both.
WordsModel::WordsModel(WordsModelOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      store_(options_.store ? *options_.store : AccountWorkspace::defaults()),
      book_(options_.bookFile) {
    connect(&book_, &VocabularyBook::recordsChanged, this, &WordsModel::changed);
    connect(&book_, &VocabularyBook::errorChanged, this, &WordsModel::changed);
    connect(&book_, &VocabularyBook::readableChanged, this, &WordsModel::changed);
    // The mask lives in the preference store and may be changed from elsewhere; other keys do not
    // concern this page.
    connect(store_.notifier(), &DefaultsNotifier::changed, this, [this](const QString& key) {
        if (Preferences::wordMask.is(key))
            emit changed();
    });
}

WordsModel::~WordsModel() {
    cancelPending();
}

void WordsModel::setPage(WordPage page) {
    if (page_ == page)
        return;
    page_ = page;
    // The note tells of the tab it was given on: the other tab would show it as its own.
    feedback_.clear();
    emit changed();
}

void WordsModel::cancelPending() {
    // Raised even when nothing is pending. A lookup that has already finished its work but not yet
    // delivered it is turned away by the number, not by the cancellation alone.
    ++generation_;
    if (pending_)
        pending_->cancel();
    pending_.reset();
}

void WordsModel::setQuery(const QString& text) {
    if (text == query_)
        return;
    query_ = text;
    // Text that gives no dictionary key is treated like an empty field, even if it has characters
    // in it.
    if (WordDatabase::key(text).isEmpty()) {
        // An emptied field returns to the empty state; nothing is looked up.
        cancelPending();
        searched_.clear();
        result_ = WordLookup();
        translationEntry_.reset();
        openingTranslation_ = false;
        loading_ = false;
        lookupError_.clear();
        translationError_.clear();
        emit changed();
        return;
    }
    search();
}

void WordsModel::search() {
    const QString text = query_.trimmed();
    if (text.isEmpty())
        return;
    searched_ = text;
    lookupError_.clear();
    translationError_.clear();
    feedback_.clear();
    translationEntry_.reset();
    openingTranslation_ = false;
    result_ = WordLookup();
    // Must come before `generation_` is read below: it raises the number, and the new search has
    // to carry the raised one.
    cancelPending();
    // Loading and pending are set before the start, because the end of the search clears both; set
    // afterwards, they would stay on if the search finished at once.
    loading_ = true;
    pending_.emplace();
    const quint64 generation = generation_;
    startSearch(text, generation, pending_->token());
    emit changed();
}

void WordsModel::startSearch(const QString& text, quint64 generation, CancellationToken cancel) {
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine's own frame, while captures would die with the lambda object at the end of
    // this statement, before the lookup resumes.
    [](QPointer<WordsModel> self, QString text, quint64 generation, WordsModelOptions options,
       CancellationToken cancel) -> DetachedTask {
        WordDatabase::LookupResult found = co_await lookUp(text, options, cancel);
        // Anything may have happened during the wait. The pointer is tested first, as the model
        // may be gone; then the generation, as a newer lookup may own the state. Past this point
        // `pending_` is this search's own and may be reset.
        if (!self || !self->current(generation) || cancel.isCancelled())
            co_return;
        if (found.answer)
            self->result_ = std::move(*found.answer);
        else if (found.error && found.error->kind != DictionaryError::Kind::cancelled)
            self->lookupError_ = L("无法打开本机词库：{0}", found.error->description());
        self->loading_ = false;
        self->pending_.reset();
        emit self->changed();
    }(QPointer<WordsModel>(this), text, generation, options_, std::move(cancel));
}

bool WordsModel::entryIsForAnotherWord() const {
    // Compared with `searched_`, the text the result belongs to, and not with the query, which may
    // have been edited since. Without an entry the answer is false.
    return result_.entry && WordDatabase::key(result_.entry->word) != WordDatabase::key(searched_);
}

void WordsModel::openTranslation(const ReverseWord& word) {
    // `result_` is left alone, so closing the translation brings back the result it was opened
    // from.
    cancelPending();
    openingTranslation_ = true;
    translationError_.clear();
    pending_.emplace();
    const quint64 generation = generation_;
    startOpening(word, generation, pending_->token());
    emit changed();
}

void WordsModel::startOpening(const ReverseWord& word, quint64 generation,
                              CancellationToken cancel) {
    [](QPointer<WordsModel> self, ReverseWord word, quint64 generation, WordsModelOptions options,
       CancellationToken cancel) -> DetachedTask {
        WordDatabase::LookupResult found = co_await lookUp(word.word, options, cancel);
        if (!self || !self->current(generation) || cancel.isCancelled())
            co_return;
        if (found.answer) {
            if (word.fromCEDICT) {
                // A CEDICT word can be shown even when the dictionary has no entry for it: a
                // custom entry then carries the Chinese it was found by.
                VocabularyEntry entry =
                    found.answer->entry ? *found.answer->entry : VocabularyEntry::custom(word.word);
                // The meaning the user chose goes first unless the entry's text already contains
                // it. With "银行" chosen, an entry of "岸" becomes "银行", a line break and "岸"; an
                // entry of "银行；岸" stays as it is.
                if (!entry.chinese.contains(word.chinese))
                    entry.chinese = entry.chinese.isEmpty()
                                        ? word.chinese
                                        : word.chinese + QLatin1Char('\n') + entry.chinese;
                entry.cedictMatch = word.chinese;
                self->translationEntry_ = std::move(entry);
            } else if (found.answer->entry) {
                self->translationEntry_ = *found.answer->entry;
            } else {
                // Outside CEDICT there is no meaning to fall back on, so a missing entry is
                // reported.
                self->translationError_ = L("本机词库暂无此词的详情。");
            }
        } else if (found.error && found.error->kind != DictionaryError::Kind::cancelled) {
            self->translationError_ = L("无法读取词条详情：{0}", found.error->description());
        }
        // Reached after an answer, an error and a cancelled result alike, so the opening state
        // does not hang.
        self->openingTranslation_ = false;
        self->pending_.reset();
        emit self->changed();
    }(QPointer<WordsModel>(this), word, generation, options_, std::move(cancel));
}

void WordsModel::closeTranslation() {
    translationEntry_.reset();
    feedback_.clear();
    emit changed();
}

void WordsModel::openFolder(const std::optional<QUuid>& folder) {
    folderID_ = folder;
    // Words uncovered in one folder are masked again once another is opened.
    revealed_.clear();
    feedback_.clear();
    emit changed();
}

QList<WordFolder> WordsModel::subfolders() const {
    QList<WordFolder> list;
    // Both sides are optional, and two empty ones are equal, so with no folder open this picks the
    // folders at the top.
    for (const WordFolder& folder : book_.folders())
        if (folder.parent == folderID_)
            list.append(folder);
    const QCollator collator = standardCollator();
    // Names that compare equal, such as two differing only in case, keep their order in the book.
    std::stable_sort(list.begin(), list.end(), [&](const WordFolder& a, const WordFolder& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return list;
}

QList<BookWord> WordsModel::folderWords() const {
    QList<BookWord> list;
    // As with the subfolders, no open folder selects the words at the top.
    for (const BookWord& word : book_.words())
        if (word.folder == folderID_)
            list.append(word);
    const QCollator collator = standardCollator();
    std::stable_sort(list.begin(), list.end(), [&](const BookWord& a, const BookWord& b) {
        return collator.compare(a.entry.word, b.entry.word) < 0;
    });
    return list;
}

std::optional<WordFolder> WordsModel::currentFolder() const {
    if (!folderID_)
        return std::nullopt;
    // An id the book no longer holds gives none, which a caller cannot tell from being at the top.
    for (const WordFolder& folder : book_.folders())
        if (folder.id == *folderID_)
            return folder;
    return std::nullopt;
}

QString WordsModel::folderTitle(const WordFolder& folder) const {
    QStringList names;
    // The path runs from the top down, so "Verbs" inside "English" reads "English / Verbs".
    for (const WordFolder& step : book_.folderPath(folder))
        names.append(step.name);
    return names.join(QStringLiteral(" / "));
}

WordMask WordsModel::mask() const {
    // Read from the store each time; there is no copy here that could fall behind it.
    return Preferences::read(store_, Preferences::wordMask);
}

void WordsModel::setMask(WordMask mask) {
    if (mask == this->mask())
        return;
    Preferences::write(store_, Preferences::wordMask, mask);
    // A new mask starts with every word covered by it again.
    revealed_.clear();
    emit changed();
}

void WordsModel::reveal(const BookWord& word) {
    revealed_.insert(word.id);
    emit changed();
}

void WordsModel::setSelectedWord(const std::optional<BookWord>& word) {
    selectedWord_ = word;
    emit changed();
}

void WordsModel::setFeedback(const QString& text) {
    feedback_ = text;
    emit changed();
}

bool WordsModel::createFolder(const QString& name) {
    // The reason for a refusal is in the book's error, which reaches the view through the
    // connected signal.
    if (!book_.createFolder(name, folderID_))
        return false;
    setFeedback(QString());
    return true;
}

void WordsModel::addDirectly(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    // Digits or punctuation alone, such as "123", fail the letter test.
    if (!letter.match(trimmed).hasMatch() || WordDatabase::isChinese(trimmed)) {
        setFeedback(L("请填写英文单词或短语。"));
        return;
    }
    // Where the word goes is fixed now; browsing meanwhile does not move it.
    const std::optional<QUuid> folder = folderID_;
    // The book's file path is copied in now, because after the wait the model and its book may no
    // longer exist to be asked.
    [](QPointer<WordsModel> self, QString text, std::optional<QUuid> folder,
       WordsModelOptions options, QString file) -> DetachedTask {
        // Not tied to the page: nobody cancels it.
        CancellationToken never;
        WordDatabase::LookupResult found = co_await lookUp(text, options, never);
        const bool failed = !found.answer;
        // A failed lookup does not stop the save: the word goes in as a bare custom entry, and the
        // feedback then says that the dictionary could not be read.
        const VocabularyEntry entry = found.answer && found.answer->entry
                                          ? *found.answer->entry
                                          : VocabularyEntry::custom(text);
        if (!self) {
            addToFile(file, entry, folder);
            co_return;
        }
        if (failed && found.error)
            self->lookupError_ = L("无法打开本机词库：{0}", found.error->description());
        // On refusal the view is still told, since `lookupError_` may have been set just above
        // without a signal.
        if (self->book_.add(entry, folder))
            self->setFeedback(failed ? L("已保存单词，词库读取失败") : L("已加入单词本"));
        else
            emit self->changed();
    }(QPointer<WordsModel>(this), trimmed, folder, options_, book_.file());
}

void WordsModel::beginSave(const VocabularyEntry& entry) {
    // The open folder is only the first suggestion; `setSaveFolder` can change it without moving
    // the folder being browsed.
    saveFolder_ = folderID_;
    saveEntry_ = entry;
    emit changed();
}

void WordsModel::setSaveFolder(const std::optional<QUuid>& folder) {
    saveFolder_ = folder;
    emit changed();
}

bool WordsModel::confirmSave() {
    if (!saveEntry_)
        return false;
    // On failure `saveEntry_` stays set, so the user can pick another folder and confirm again.
    if (!book_.add(*saveEntry_, saveFolder_)) {
        emit changed();
        return false;
    }
    feedback_ = L("已加入单词本");
    saveEntry_.reset();
    emit changed();
    return true;
}

void WordsModel::cancelSave() {
    saveEntry_.reset();
    emit changed();
}

QList<WordFolder> WordsModel::saveFolderChoices() const {
    // By code point, not by UTF-16 unit: a character beyond the basic plane (an emoji, its
    // surrogates in D800–DFFF) sorts after the full-width letters of FF00–FFEF.
    QList<std::pair<QList<uint>, WordFolder>> titled;
    // Sorted by the whole path, a parent comes directly before its subfolders: "A", then "A / B",
    // then "A1", as the shorter text goes first and a space sorts before a digit.
    for (const WordFolder& folder : book_.folders())
        titled.append({folderTitle(folder).toUcs4(), folder});
    std::stable_sort(titled.begin(), titled.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<WordFolder> folders;
    for (const auto& [title, folder] : titled)
        folders.append(folder);
    return folders;
}

QString WordsModel::bookNotice() const {
    // The notice also goes away as soon as a save has written the placement to the file.
    if (!placementShowing_ || !book_.placedInView())
        return QString();
    return L(
        "单词本里有些文件夹找不到上级文件夹，已暂时显示在最上层；下次修改单词本时会按此保存。");
}

void WordsModel::pageShown() {
    // Picks up what was written to the file while the page was away, and settles `placedInView`
    // for the test below.
    book_.refresh();
    // Said once: at the first showing that finds the book placed in view, then no more.
    const bool showing = !placementSaid_ && book_.placedInView();
    // At the first showing with a moved folder, `showing` is true and the notice appears; at the
    // next, `placementSaid_` makes it false and the notice is withdrawn.
    placementSaid_ = placementSaid_ || showing;
    if (showing != placementShowing_) {
        placementShowing_ = showing;
        emit changed();
    }
}

void WordsModel::pageHidden() {
    if (!pending_)
        return;
    // The cancelled coroutine will not touch the model again, so the loading and opening flags
    // have to be cleared here.
    cancelPending();
    // An interrupted search has no answer: the tab returns to its empty state rather than
    // report the word as unknown.
    if (loading_) {
        searched_.clear();
        result_ = WordLookup();
        loading_ = false;
    }
    openingTranslation_ = false;
    emit changed();
}

} // namespace parvane
