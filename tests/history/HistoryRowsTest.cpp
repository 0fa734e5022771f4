// The history list's rows are as tall as the fonts their names are drawn in: a Latin name with
// Chinese beside it (drawn partly in a taller fallback font) keeps its descenders.
#include "pages/history/HistoryList.h"
#include "support/Ink.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QIdentityProxyModel>
#include <QPainter>
#include <gtest/gtest.h>

namespace parvane::testing {
namespace {

// The ink of `text` drawn freely in `font`, with room on every side.
QRect freeInk(const QString& text, const QFont& font, const QColor& ink, const QColor& paper) {
    QImage image(1200, 200, QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(20, 100), text);
    painter.end();
    return support::inkBounds(image, paper);
}

// The list's rows without their second line.
class NoDetail final : public QIdentityProxyModel {
public:
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == HistoryList::detailRole)
            return QString();
        return QIdentityProxyModel::data(index, role);
    }
};

TEST(HistoryRows, ANameKeepsItsWholeHeightInTheFontsItIsDrawnIn) {
    const struct {
        const char* what;
        const char* name;
    } cases[] = {
        {"Latin", "Biology"},
        {"Latin and Chinese", "Biology 生物学"},
        {"Chinese first", "生物学 Biology gjpqy"},
        {"Chinese", "生物学"},
        {"a name cut at the row's end", "Typography gjpqy 排版 and a great many more words"},
    };
    for (const auto& c : cases) {
        HistoryList list;
        list.resize(260, 400);
        Lesson lesson = Lesson::make(QString::fromUtf8(c.name), QStringLiteral("英语 → 中文"));
        list.show({{lesson},
                   {HistoryRow{HistoryRow::header, -1, {}, QStringLiteral("上午")},
                    HistoryRow{HistoryRow::record, 0, {}, {}}}},
                  std::nullopt);
        // Only the name in the row, so all its ink is the name's.
        NoDetail names;
        names.setSourceModel(list.model());
        list.setModel(&names);
        const QModelIndex row = names.index(1, 0);
        ASSERT_EQ(row.data(HistoryList::kindRole).toInt(), HistoryList::record);
        list.QWidget::show();
        QApplication::processEvents();

        const QRect box = list.visualRect(row);
        const QImage picture = list.viewport()->grab(box).toImage();
        const QColor paper = list.viewport()->palette().color(QPalette::Base);
        const QColor ink = list.palette().color(QPalette::Text);
        const QRect drawn = support::inkBounds(picture, paper);
        const QString shown = QString::fromUtf8(c.name).left(10);
        const QRect expected = freeInk(shown, list.font(), ink, paper);
        ASSERT_FALSE(drawn.isNull()) << c.what;
        EXPECT_GE(drawn.height(), expected.height()) << c.what << ": the name is cut";
        EXPECT_GT(drawn.top(), 0) << c.what << ": the name touches the row's top";
        EXPECT_LT(drawn.bottom(), box.height() - 1) << c.what << ": the name touches its bottom";
        support::grabToPng(list.viewport(), QStringLiteral("history-row-%1").arg(&c - cases));
    }
}

} // namespace
} // namespace parvane::testing
