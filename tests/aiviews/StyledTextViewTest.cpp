// The styled text view: as tall as its text at any width, and growing text keeps what is shown.
#include "widgets/StyledTextView.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace parvane;

// Lays the view out in a real column and sets three texts one after another: a first one, the same
// one grown at its end, and one with a changed style. Each step is judged against the document the
// step before it left, so their order matters. The second test emits the view's link signal itself
// and collects what reaches the opener.
TEST(StyledTextViewTest, IsAsTallAsItsTextAndGrowsInPlace) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* view = new StyledTextView(&host);
    column->addWidget(view);
    // Takes up the spare height of the 600-pixel host. Without it the column could stretch the
    // view, and the height checks would pass whatever the text.
    column->addStretch(1);
    host.resize(400, 600);
    StyledText text;
    text.append(QStringLiteral("Heading"), StyledText::bold);
    text.append(QStringLiteral("\n• one\n• two\nSee "));
    text.append(QStringLiteral("code"), StyledText::code);
    view->setStyledText(text);
    host.show();
    QCoreApplication::processEvents();
    const int line = view->fontMetrics().lineSpacing();
    // Heading, two bullets and the last line: four lines at least.
    EXPECT_GE(view->height(), 4 * line) << view->height() << " " << line;
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Heading\n• one\n• two\nSee code"));

    // Growth appends to the last block; the earlier blocks stay the same objects.
    const QTextBlock first = view->document()->firstBlock();
    StyledText grown = text;
    grown.append(QStringLiteral(" and a much longer sentence that wraps over more than one line "
                                "at this width so the view must grow taller than before."));
    view->setStyledText(grown);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->document()->firstBlock(), first);
    // The three earlier lines stay and the last one now wraps into two or more, so 3 + 2 = 5.
    EXPECT_GE(view->height(), 5 * line);
    EXPECT_EQ(view->toPlainText(), grown.text());

    // A run whose style changes is replaced, not kept.
    StyledText restyled = grown;
    // The characters stay the same and only the style differs, so comparing plain text would not
    // notice the change.
    restyled.runs[0].styles = StyledText::italic;
    view->setStyledText(restyled);
    EXPECT_EQ(view->toPlainText(), restyled.text());
    EXPECT_TRUE(view->document()->firstBlock().begin().fragment().charFormat().fontItalic());
}

TEST(StyledTextViewTest, OpensOnlyWebAddressesWithAHost) {
    StyledTextView view;
    QList<QUrl> opened;
    view.setLinkOpener([&](const QUrl& url) { opened.append(url); });
    for (const char* address :
         {"https://example.org/a", "HTTP://example.org", "http:x", "https:///no-host",
          "http:", "file:///etc/passwd", "javascript:alert(1)"})
        emit view.anchorClicked(QUrl(QString::fromLatin1(address)));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://example.org/a"), QUrl("HTTP://example.org")}));
}
