#pragma once

#include "app/Page.h"

#include <QMap>
#include <QStackedWidget>

namespace parvane {

class ContentView;
struct Lesson;

/// The page area of a main window: each page is made when it is first shown, wired to the
/// window's shared state (the session model, the live page's session, the accent and the
/// scheme), and kept for the window's life; only the words and summaries pages start fresh
/// each time they are shown. The live page is the window's own, and is only shown here.
/// Main thread only.
class PageStack : public QStackedWidget {
public:
    PageStack(ContentView& view, QWidget* parent);

    /// Shows `page`, made first when it has not been (or starts fresh); nothing for a page
    /// that has no widget.
    void showPage(Page page);
    /// The widget of `page` if it has been made.
    QWidget* made(Page page) const { return made_.value(page); }

    /// Hands the window's session flags to the settings page, if it has been made.
    void sessionChanged();
    /// Opens `lesson` on the history page, if it has been made, as the full text of its
    /// spoken side.
    void showOriginal(const Lesson& lesson);

private:
    QWidget* makePage(Page page);

    ContentView& view_;
    QMap<Page, QWidget*> made_;
};

} // namespace parvane
