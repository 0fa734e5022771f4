#include "pages/history/HistoryList.h"

#include "widgets/SecondaryText.h"
#include "widgets/TextLines.h"
#include "workspace/InterfaceText.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>

namespace parvane {
namespace {

class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics body(option.font);
        switch (index.data(HistoryList::kindRole).toInt()) {
        case HistoryList::header:
            return {0, body.height() + 10};
        case HistoryList::empty:
            return {0, body.height() + 8};
        default: {
            // Each line as tall as the fonts it is drawn in (a Chinese run falls back to a
            // taller font than a Latin one).
            const int width = textWidth(option);
            const TextLines name =
                TextLines::layOut(index.data(Qt::DisplayRole).toString(), option.font, width, 1);
            const TextLines detail = TextLines::layOut(
                index.data(HistoryList::detailRole).toString(), detailFont(option.font), width, 1);
            return {
                0, int(std::ceil(std::max(name.height, qreal(body.height())) +
                                 std::max(detail.height,
                                          qreal(QFontMetrics(detailFont(option.font)).height())))) +
                       22};
        }
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        QStyleOptionViewItem option = given;
        initStyleOption(&option, index);
        const int kind = index.data(HistoryList::kindRole).toInt();
        const QRect box = option.rect.adjusted(8, 0, -8, 0);
        painter->save();
        if (kind == HistoryList::record && (option.state & QStyle::State_Selected)) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(option.palette.color(QPalette::Highlight));
            painter->drawRoundedRect(option.rect.adjusted(2, 1, -2, -1), 6, 6);
        }
        const bool selected =
            kind == HistoryList::record && (option.state & QStyle::State_Selected);
        const QColor text = selected ? option.palette.color(QPalette::HighlightedText)
                                     : option.palette.color(QPalette::Text);
        const QColor muted = selected ? text : secondaryColor(option.palette);
        const QString name = index.data(Qt::DisplayRole).toString();
        if (kind == HistoryList::header) {
            QFont font = option.font;
            font.setWeight(QFont::DemiBold);
            font.setPointSizeF(font.pointSizeF() * 0.9);
            painter->setFont(font);
            painter->setPen(muted);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                              QFontMetrics(font).elidedText(name, Qt::ElideRight, box.width()));
        } else if (kind == HistoryList::empty) {
            painter->setFont(option.font);
            painter->setPen(muted);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        } else {
            const int width = box.width();
            const TextLines title = TextLines::layOut(name, option.font, width, 1);
            const QFont small = detailFont(option.font);
            const TextLines detail =
                TextLines::layOut(index.data(HistoryList::detailRole).toString(), small, width, 1);
            const qreal titleHeight =
                std::max(title.height, qreal(QFontMetrics(option.font).height()));
            painter->setPen(text);
            title.draw(painter, QPointF(box.left(), box.top() + 6), option.font);
            painter->setPen(muted);
            detail.draw(painter, QPointF(box.left(), box.top() + 6 + titleHeight + 3), small);
        }
        painter->restore();
    }

private:
    // The width of a row's text: the list's row less the margins at its sides.
    int textWidth(const QStyleOptionViewItem& option) const {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int row = view ? view->viewport()->width() : option.rect.width();
        return std::max(row - 16, 1);
    }
    static QFont detailFont(const QFont& base) {
        QFont font = base;
        font.setPointSizeF(base.pointSizeF() * 0.85);
        return font;
    }
};

} // namespace

HistoryList::HistoryList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("historyList"));
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> items = selectedItems();
        if (items.isEmpty())
            emit recordSelected(std::nullopt);
        else
            emit recordSelected(QUuid(items.first()->data(idRole).toString()));
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        QListWidgetItem* item = itemAt(point);
        if (item && item->data(kindRole).toInt() == record)
            emit menuRequested(QUuid(item->data(idRole).toString()),
                               viewport()->mapToGlobal(point));
    });
}

void HistoryList::show(const QList<HistorySection>& sections, bool showDate,
                       const std::optional<QUuid>& selected) {
    const QSignalBlocker blocker(this);
    const int scroll = verticalScrollBar()->value();
    clear();
    QListWidgetItem* chosen = nullptr;
    for (const HistorySection& section : sections) {
        if (!section.title.isEmpty()) {
            auto* head = new QListWidgetItem(section.title, this);
            head->setData(kindRole, header);
            head->setFlags(Qt::ItemIsEnabled);
        }
        if (section.empty) {
            auto* none = new QListWidgetItem(L("无记录"), this);
            none->setData(kindRole, empty);
            none->setFlags(Qt::ItemIsEnabled);
        }
        for (const Lesson& lesson : section.records) {
            auto* row = new QListWidgetItem(displayLessonName(lesson.name), this);
            row->setData(kindRole, record);
            row->setData(detailRole, HistoryBrowser::rowDetail(lesson, showDate));
            row->setData(idRole, lesson.id.toString());
            row->setToolTip(lesson.name);
            if (selected && lesson.id == *selected)
                chosen = row;
        }
    }
    if (chosen)
        chosen->setSelected(true);
    verticalScrollBar()->setValue(scroll);
}

QListWidgetItem* HistoryList::itemOf(const QUuid& id) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(kindRole).toInt() == record &&
            QUuid(item(i)->data(idRole).toString()) == id)
            return item(i);
    return nullptr;
}

} // namespace parvane
