/*
 * Serves the history list's rows to the view and sorts them into shapes that can share one
 * measured height. Rows arrive in `setRows`, with shapes worked out beforehand by `shapesOf` or
 * with placeholders that `shapeOf` fills on first request. A record's shape is a number given to
 * the set of scripts in its shown name together with the date flag. That numbering is shared by
 * the whole process and guarded by a lock, while the rows, shapes and day names belong to one
 * model. `reread` drops whatever depends on the interface language.
 */
#include "pages/history/HistoryRowModel.h"

#include "workspace/InterfaceText.h"

#include <QHash>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

namespace parvane {
namespace {

// Must differ from every real shape: headers and empty rows use -1 and -2, and record numbers
// count up from 0.
constexpr int unknown = -3;

// `ScriptKey::bits` has four words of 64 bits, so a script number of 256 or more would index past
// the array.
static_assert(QChar::ScriptCount <= 256, "a script set is 256 bits");

// The scripts of a text and whether its record shows its day; equal keys are drawn in the same
// fonts.
struct ScriptKey {
    std::array<quint64, 4> bits{};
    bool showDate = false;
    bool operator==(const ScriptKey&) const = default;
};

size_t qHash(const ScriptKey& key, size_t seed = 0) {
    return qHashBits(key.bits.data(), sizeof key.bits, seed) ^ size_t(key.showDate);
}

ScriptKey scriptKey(const QString& text, bool showDate) {
    ScriptKey key;
    key.showDate = showDate;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        // ASCII letters are Latin and every other ASCII character Common, without a lookup.
        if (code < 0x80) {
            // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61).
            // The neighbours stay outside the range: '@' becomes 0x60, just below 'a', and '['
            // becomes 0x7B, just above 'z'.
            const bool letter = (code | 0x20) >= 'a' && (code | 0x20) <= 'z';
            const unsigned script = unsigned(letter ? QChar::Script_Latin : QChar::Script_Common);
            key.bits[script / 64] |= quint64(1) << (script % 64);
            continue;
        }
        // Characters beyond the 16-bit range take two units, which are joined before the lookup
        // and skipped together. A lone surrogate is looked up as it stands.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const unsigned script = unsigned(QChar::script(code));
        // Script 70, for example, sets bit 6 of word 1. Repeated scripts set the same bit again,
        // so neither the order nor the number of characters affects the key.
        key.bits[script / 64] |= quint64(1) << (script % 64);
    }
    return key;
}

// One number per key for the life of the program (the delegate keeps its heights by number);
// rows are measured on a worker too, so the numbers are given under a lock.
int shapeNumber(const ScriptKey& key) {
    static std::mutex lock;
    static QHash<ScriptKey, int> numbers;
    const std::lock_guard hold(lock);
    const auto found = numbers.constFind(key);
    if (found != numbers.constEnd())
        return *found;
    // The size before the insertion is the next free number: 0 for the first key, 1 for the
    // second. Entries are never removed, so no number is given twice.
    const int number = int(numbers.size());
    numbers.insert(key, number);
    return number;
}

// The shape of a row; `last` keeps the last key and number, as rows next to each other mostly
// have one key.
int shapeOfRow(const HistoryRows& rows, const HistoryRow& row, const QString& unscheduled,
               std::optional<std::pair<ScriptKey, int>>& last) {
    switch (row.kind) {
    case HistoryRow::header:
        return HistoryRowModel::headerShape;
    case HistoryRow::empty:
        return HistoryRowModel::emptyShape;
    case HistoryRow::record:
        break;
    }
    const QString& name = rows.lessonOf(row).name;
    const ScriptKey key =
        scriptKey(name == QStringLiteral("未排课") ? unscheduled : name, rows.showDate);
    // Takes the lock in `shapeNumber` only when the key differs from that of the record before.
    if (!last || !(last->first == key))
        last = std::make_pair(key, shapeNumber(key));
    return last->second;
}

} // namespace

QList<int> HistoryRowModel::shapesOf(const HistoryRows& rows, const QString& unscheduled) {
    QList<int> shapes;
    shapes.reserve(rows.rows.size());
    std::optional<std::pair<ScriptKey, int>> last;
    for (const HistoryRow& row : rows.rows)
        shapes.append(shapeOfRow(rows, row, unscheduled, last));
    return shapes;
}

// A shape list of another length than the rows, such as the default empty one, is ignored and each
// shape is left to `shapeOf`. The day names stay, since they are keyed by the day's moment and not
// by the row.
void HistoryRowModel::setRows(HistoryRows rows, QList<int> shapes) {
    beginResetModel();
    rows_ = std::move(rows);
    if (shapes.size() == rows_.rows.size())
        shapes_ = std::move(shapes);
    else
        shapes_.fill(unknown, rows_.rows.size());
    endResetModel();
}

// Compares the lesson lists by size and data address, not lesson by lesson, so an equal list held
// in another buffer counts as different. The flag and the rows are compared by value.
bool HistoryRowModel::shows(const HistoryRows& rows) const {
    return rows.showDate == rows_.showDate && rows.lessons.size() == rows_.lessons.size() &&
           rows.lessons.constData() == rows_.lessons.constData() && rows.rows == rows_.rows;
}

// The shapes go too, because the shown form of "未排课" may be written in other scripts in the new
// language.
void HistoryRowModel::reread() {
    beginResetModel();
    dayNames_.clear();
    shapes_.fill(unknown, rows_.rows.size());
    endResetModel();
}

int HistoryRowModel::rowOf(const QUuid& id) const {
    for (qsizetype i = 0; i < rows_.rows.size(); ++i) {
        const HistoryRow& row = rows_.rows[i];
        if (row.kind == HistoryRow::record && rows_.lessonOf(row).id == id)
            return int(i);
    }
    return -1;
}

int HistoryRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.rows.size());
}

// `index` must be a row of the model; `data` checks this before calling. The result is stored in
// the mutable list, so each row is worked out once until the next reset.
int HistoryRowModel::shapeOf(int index) const {
    int& shape = shapes_[index];
    if (shape == unknown) {
        std::optional<std::pair<ScriptKey, int>> last;
        shape =
            shapeOfRow(rows_, rows_.rows[index], displayLessonName(QStringLiteral("未排课")), last);
    }
    return shape;
}

QVariant HistoryRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.rows.size())
        return {};
    // The first switch answers the roles that every kind of row has; past it only records have
    // anything to say.
    const HistoryRow& row = rows_.rows[index.row()];
    switch (role) {
    case kindRole:
        return int(row.kind);
    case shapeRole:
        return shapeOf(index.row());
    case Qt::DisplayRole:
        switch (row.kind) {
        case HistoryRow::header: {
            // A title carried by the row wins; otherwise the day's name is made once and kept
            // under the day's first moment.
            if (!row.title.isEmpty())
                return row.title;
            auto name = dayNames_.constFind(row.day.seconds);
            if (name == dayNames_.constEnd())
                name = dayNames_.insert(row.day.seconds, rows_.headerText(row));
            return *name;
        }
        case HistoryRow::empty:
            return L("无记录");
        case HistoryRow::record:
            return displayLessonName(rows_.lessonOf(row).name);
        }
        return {};
    default:
        break;
    }
    if (row.kind != HistoryRow::record)
        return {};
    const Lesson& lesson = rows_.lessonOf(row);
    switch (role) {
    case detailRole:
        return HistoryBrowser::rowDetail(lesson, rows_.showDate);
    case idRole:
        return lesson.id.toString();
    case Qt::ToolTipRole:
        // The tooltip gives the name as stored, without the translation done by
        // `displayLessonName`.
        return lesson.name;
    default:
        return {};
    }
}

Qt::ItemFlags HistoryRowModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.rows.size())
        return Qt::NoItemFlags;
    if (rows_.rows[index.row()].kind == HistoryRow::record)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

} // namespace parvane
