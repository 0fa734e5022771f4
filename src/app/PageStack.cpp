/*
 * Builds the window's pages on demand and switches between them. showPage() looks in made_, calls
 * makePage() when there is no entry, and records the widget before making it current; the other
 * methods reach a page through the same map and do nothing while it is absent. The pages get the
 * window's state partly as values fixed at creation and partly as callbacks that ask the view
 * anew, so a fixed value has to be pushed again when it changes, as sessionChanged() does.
 */
#include "app/PageStack.h"

#include "app/ContentView.h"
#include "app/MainWindowPreferences.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "pages/history/HistoryPage.h"
#include "pages/settings/SettingsPage.h"
#include "pages/summaries/SummaryArchivePage.h"
#include "pages/timetable/TimetablePage.h"
#include "pages/words/WordsPage.h"

namespace parvane {

PageStack::PageStack(ContentView& view, QWidget* parent) : QStackedWidget(parent), view_(view) {}

QWidget* PageStack::makePage(Page page) {
    // The callbacks below outlive this call, so they capture this pointer by value; the view must
    // outlive the pages.
    ContentView* view = &view_;
    LivePage* live = view_.livePage();
    switch (page) {
    case Page::live:
        return live;
    case Page::history: {
        HistoryContext context;
        context.model = &view_.model();
        context.store = MainWindowPreferences::store();
        context.pending = [view] { return view->professionalPending(); };
        context.starting = [view] { return view->professionalStarting(); };
        context.continueFromHistory = [view](const Lesson& lesson) {
            // The live page is looked up when the callback runs, and without one the answer is
            // false.
            return view->livePage() && view->livePage()->session().continueFromHistory(lesson);
        };
        context.accent = [view] { return view->accent(); };
        context.dark = [view] { return view->darkScheme(); };
        auto* history = new HistoryPage(context);
        // The callbacks only answer when asked; this signal is what makes the page ask again after
        // the session's state changes.
        connect(live, &LivePage::sessionStateChanged, history, &HistoryPage::refreshControls);
        return history;
    }
    case Page::timetable: {
        auto* timetable = new TimetablePage(MainWindowPreferences::store(),
                                            [view] { return view->professionalPending(); });
        timetable->setAccent(view_.accent());
        connect(live, &LivePage::sessionStateChanged, timetable, &TimetablePage::refreshControls);
        return timetable;
    }
    case Page::settings: {
        auto* settings = new SettingsPage(MainWindowPreferences::store(), view_.model(),
                                          view_.account(), view_.desktopPanel());
        // sessionChanged() skips a settings page that has not been made, so a new one needs the
        // current flags here.
        settings->setSession(view_.sessionFlags());
        return settings;
    }
    case Page::summaries: {
        auto* summaries = new SummaryArchivePage(
            view_.model().store(), [view](const Lesson& lesson) { view->showOriginal(lesson); });
        summaries->setAccent(view_.accent());
        return summaries;
    }
    case Page::words:
        return new WordsPage();
    }
    return nullptr;
}

void PageStack::showPage(Page page) {
    // The words and summaries pages start fresh each time they are selected.
    if (QWidget* stale = made_.value(page);
        stale && (page == Page::words || page == Page::summaries)) {
        // The entry must go first, or the lookup below would find the old widget and make no new
        // page. deleteLater() waits for the event loop, so a switch begun inside the old page can
        // still return into it.
        made_.remove(page);
        removeWidget(stale);
        stale->deleteLater();
    }
    QWidget* widget = made_.value(page);
    if (!widget) {
        widget = makePage(page);
        if (!widget)
            return;
        made_.insert(page, widget);
        // The stack becomes the widget's parent, and that includes the live page, which is handed
        // over and not created here.
        addWidget(widget);
    }
    setCurrentWidget(widget);
}

void PageStack::sessionChanged() {
    if (auto* settings = qobject_cast<SettingsPage*>(made_.value(Page::settings)))
        settings->setSession(view_.sessionFlags());
}

void PageStack::showOriginal(const Lesson& lesson) {
    // Without a history page the lesson is dropped, so showPage(Page::history) has to come before
    // this call.
    if (auto* history = qobject_cast<HistoryPage*>(made_.value(Page::history)))
        history->showOriginal(lesson);
}

} // namespace parvane
