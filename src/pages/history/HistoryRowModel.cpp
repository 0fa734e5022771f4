#include "pages/history/HistoryRowModel.h"

#include "workspace/InterfaceText.h"

#include <QHash>
#include <array>

namespace parvane {
namespace {

constexpr int unknown = -3;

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
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const unsigned script = unsigned(QChar::script(code));
        key.bits[script / 64] |= quint64(1) << (script % 64);
    }
    return key;
}

// One number per key for the life of the program (the delegate keeps its heights by number).
int shapeNumber(const ScriptKey& key) {
    static QHash<ScriptKey, int> numbers;
    const auto found = numbers.constFind(key);
    if (found != numbers.constEnd())
        return *found;
    const int number = int(numbers.size());
    numbers.insert(key, number);
    return number;
}

} // namespace

void HistoryRowModel::setRows(HistoryRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    shapes_.fill(unknown, rows_.rows.size());
    endResetModel();
}

bool HistoryRowModel::shows(const HistoryRows& rows) const {
    return rows.showDate == rows_.showDate && rows.lessons.size() == rows_.lessons.size() &&
           rows.lessons.constData() == rows_.lessons.constData() && rows.rows == rows_.rows;
}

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

int HistoryRowModel::shapeOf(int index) const {
    int& shape = shapes_[index];
    if (shape != unknown)
        return shape;
    const HistoryRow& row = rows_.rows[index];
    switch (row.kind) {
    case HistoryRow::header:
        shape = headerShape;
        break;
    case HistoryRow::empty:
        shape = emptyShape;
        break;
    case HistoryRow::record:
        shape = shapeNumber(scriptKey(displayLessonName(rows_.lessonOf(row).name), rows_.showDate));
        break;
    }
    return shape;
}

QVariant HistoryRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.rows.size())
        return {};
    const HistoryRow& row = rows_.rows[index.row()];
    switch (role) {
    case kindRole:
        return int(row.kind);
    case shapeRole:
        return shapeOf(index.row());
    case Qt::DisplayRole:
        switch (row.kind) {
        case HistoryRow::header: {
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
