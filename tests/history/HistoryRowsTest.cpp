// The history list's rows are as tall as the fonts their names are drawn in: a Latin name with
// Chinese beside it (drawn partly in a taller fallback font) keeps its descenders, and a long
// list's rows, worked out apart, are as tall as a short list's.
#include "pages/history/HistoryList.h"
#include "support/Ink.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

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

// A long list (thousands of records arriving) has its rows worked out on a worker: the list
// keeps the rows it showed until then, then shows the new ones at once, with the selection asked
// for last and every row as tall as when its shape is worked out as it is drawn; of two lists
// given meanwhile, the later one is shown.
TEST(HistoryRows, ALongListIsPreparedApartAndThenShownWhole) {
    const char* const names[] = {"Biology %1", "生物 %1", "未排课"};
    QList<Lesson> lessons;
    QList<HistoryRow> rows;
    for (int i = 0; i < HistoryList::preparedApart + 600; ++i) {
        if (i % 10 == 0)
            rows.append(HistoryRow{HistoryRow::header, -1, {}, QStringLiteral("上午")});
        const QString name = QString::fromUtf8(names[i % 3]);
        lessons.append(
            Lesson::make(i % 3 == 2 ? name : name.arg(i), QStringLiteral("英语 → 中文")));
        rows.append(HistoryRow{HistoryRow::record, lessons.size() - 1, {}, {}});
    }
    const HistoryRows whole{lessons, rows};
    const HistoryRows fewer{lessons, rows.first(rows.size() - 50)};
    const HistoryRows first{lessons, rows.first(40)};
    HistoryList list;
    list.resize(260, 600);
    list.QWidget::show();
    list.show(first, std::nullopt);
    ASSERT_FALSE(list.preparing()) << "a short list is shown at once";
    ASSERT_EQ(list.count(), first.rows.size());

    list.show(whole, lessons[7].id);
    EXPECT_TRUE(list.preparing());
    EXPECT_EQ(list.count(), first.rows.size())
        << "the rows shown stay until the new ones are ready";
    list.show(fewer, lessons[8].id);
    list.show(fewer, lessons[9].id);
    ASSERT_TRUE(support::waitFor([&] { return !list.preparing(); }));
    QApplication::processEvents();
    ASSERT_EQ(list.count(), fewer.rows.size());
    const QModelIndex selected = list.indexOf(lessons[9].id);
    ASSERT_TRUE(selected.isValid());
    EXPECT_TRUE(list.selectionModel()->isSelected(selected));

    // Each shape as tall as in a short list, where it is worked out when drawn.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        HistoryList drawn;
        drawn.resize(260, 600);
        drawn.QWidget::show();
        drawn.show({lessons, {rows[0], rows[1 + k]}}, std::nullopt);
        QApplication::processEvents();
        EXPECT_EQ(list.visualRect(list.indexOf(lessons[k].id)).height(),
                  drawn.visualRect(drawn.model()->index(1, 0)).height());
        EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).height(),
                  drawn.visualRect(drawn.model()->index(0, 0)).height());
    }
}

} // namespace
} // namespace parvane::testing
