#pragma once

#include "display/StyledText.h"

#include <QTextBrowser>
#include <functional>

namespace parvane {

/// Selectable, wrapping text made of styled runs, as tall as its text. Every run goes into the
/// document as plain text in its own format, so nothing of the text is read as markup. Links
/// open through `setLinkOpener` (the default browser), and only http and https ones.
///
/// `setStyledText` changes only what differs from the text shown: a text that grows at its
/// end (an answer streaming in) keeps every earlier run and its layout, and only the tail is
/// laid out again. Main thread only.
class StyledTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit StyledTextView(QWidget* parent = nullptr);

    void setStyledText(const StyledText& text);
    const StyledText& styledText() const { return shown_; }
    /// Where link clicks go; the default opens them with QDesktopServices.
    void setLinkOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }

    /// The height the text takes at `width` (the view keeps itself at the height of its own
    /// width, so layouts need not ask: an update never re-measures its neighbours).
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void insertRuns(qsizetype fromRun, qsizetype fromCharacter);
    void fitHeight();

    StyledText shown_;
    std::function<void(const QUrl&)> opener_;
    int fittedWidth_ = -1;
};

} // namespace parvane
