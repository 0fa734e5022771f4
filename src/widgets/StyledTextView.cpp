/*
 * Keeps a QTextBrowser's document in step with a list of styled runs and fixes the widget's height
 * to what that document needs. New text is compared with shown_, the document is cut back to their
 * common beginning, and the remainder is appended from shown_ in per-run formats. Text and width
 * changes both end in fitHeight, where fittedWidth_ remembers the last width laid out. The cut
 * relies on shown_ matching the document, so the two must change together.
 */
#include "widgets/StyledTextView.h"

#include "platform/WebAddress.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace parvane {

StyledTextView::StyledTextView(QWidget* parent)
    : QTextBrowser(parent), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both link options off the browser never navigates by itself; a click only arrives as
    // anchorClicked, where the address is checked below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    // The height calculations add only the widget's own margins, so the document must bring none.
    document()->setDocumentMargin(0);
    // Otherwise each update of a growing text would add to the undo history.
    document()->setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only a web page with a host opens; "http:x" is no address.
        if (isWebAddress(url) && opener_)
            opener_(url);
    });
}

void StyledTextView::setStyledText(const StyledText& text) {
    if (text == shown_)
        return;
    // Keep the runs both texts share, and the shared beginning of the first run that differs.
    qsizetype run = 0;
    const qsizetype shared = std::min(shown_.runs.size(), text.runs.size());
    while (run < shared && shown_.runs[run] == text.runs[run])
        ++run;
    // A differing run can be kept in part only if styles and link agree, because the characters
    // kept retain their old format.
    qsizetype character = 0;
    if (run < shared && shown_.runs[run].styles == text.runs[run].styles &&
        shown_.runs[run].link == text.runs[run].link) {
        const QString& before = shown_.runs[run].text;
        const QString& after = text.runs[run].text;
        while (character < before.size() && character < after.size() &&
               before[character] == after[character])
            ++character;
    }
    // Where the document starts to differ. With "Hello " and a bold "wor" shown and the bold run
    // now "world", run is 1 and character 3, so position is 6 + 3 = 9 and only "ld" is inserted.
    qsizetype position = character;
    for (qsizetype i = 0; i < run; ++i)
        position += shown_.runs[i].text.size();
    // Must come before insertRuns, which reads the new runs from shown_.
    shown_ = text;

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(int(position));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    insertRuns(run, character);
    fitHeight();
}

// Appends shown_ from the given run on; fromCharacter skips the kept beginning of that first run
// only. With fromRun at the end, as when runs were only removed, nothing is inserted.
void StyledTextView::insertRuns(qsizetype fromRun, qsizetype fromCharacter) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (qsizetype i = fromRun; i < shown_.runs.size(); ++i) {
        const StyledText::Run& piece = shown_.runs[i];
        QTextCharFormat format;
        if (piece.has(StyledText::bold))
            format.setFontWeight(QFont::Bold);
        if (piece.has(StyledText::italic))
            format.setFontItalic(true);
        if (piece.has(StyledText::strikethrough))
            format.setFontStrikeOut(true);
        if (piece.has(StyledText::code))
            format.setFontFamilies(fixed.families());
        if (!piece.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(piece.link);
            format.setFontUnderline(true);
            format.setForeground(palette().color(QPalette::Link));
        }
        // insertText takes the text as it is: line feeds become new blocks, nothing is markup.
        cursor.insertText(i == fromRun ? piece.text.mid(fromCharacter) : piece.text, format);
    }
    cursor.endEditBlock();
}

// The width already fitted is answered from the live document. Another width is measured on a
// clone, so that asking doesn't disturb the layout on screen.
int StyledTextView::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    if (textWidth == fittedWidth_)
        return int(std::ceil(document()->size().height())) + margins.top() + margins.bottom();
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(textWidth);
    return int(std::ceil(copy->size().height())) + margins.top() + margins.bottom();
}

QSize StyledTextView::sizeHint() const {
    return {std::max(width(), 120), height()};
}

QSize StyledTextView::minimumSizeHint() const {
    return {60, height()};
}

void StyledTextView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

// setFixedHeight can bring a resizeEvent and so a second call here; that one finds width and
// height unchanged and stops.
void StyledTextView::fitHeight() {
    const int textWidth = viewport()->width();
    if (textWidth <= 0)
        return;
    if (textWidth != fittedWidth_) {
        fittedWidth_ = textWidth;
        document()->setTextWidth(textWidth);
    }
    const QMargins margins = contentsMargins();
    const int height =
        int(std::ceil(document()->size().height())) + margins.top() + margins.bottom();
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

void StyledTextView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // Link colours come from the palette; lay the runs out again in the new one.
        const StyledText kept = shown_;
        // Without emptying shown_ first, setStyledText would find the text equal and return,
        // leaving the document cleared.
        shown_ = StyledText();
        clear();
        setStyledText(kept);
    }
}

} // namespace parvane
