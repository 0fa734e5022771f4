/*
 * Hosts one transcript view in a margin-free layout and swaps it out for a new session. `makeView`
 * builds and places a view, `show` changes the current view's options in place, and `reset` hands
 * those options on to its successor.
 */
#include "app/live/LiveColumns.h"

#include <QVBoxLayout>

namespace parvane {

LiveColumns::LiveColumns(CaptionFeed* feed, Defaults store, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(std::move(store)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LiveTranscriptView::Options options;
    options.engineTags = true;
    options.panels = true;
    view_ = makeView(options);
}

LiveTranscriptView* LiveColumns::makeView(const LiveTranscriptView::Options& options) {
    auto* view = new LiveTranscriptView(feed_, store_, this);
    view->setOptions(options);
    layout()->addWidget(view);
    return view;
}

void LiveColumns::show(const QString& direction, bool dual, bool focus, const QColor& accent) {
    LiveTranscriptView::Options options = view_->options();
    options.direction = direction;
    options.separateSources = dual;
    options.focus = focus;
    options.accent = accent;
    view_->setOptions(options);
}

void LiveColumns::reset() {
    const LiveTranscriptView::Options options = view_->options();
    // The options were copied first because they belong to the view deleted here; the new view
    // starts with the same direction and accent.
    delete view_;
    view_ = makeView(options);
}

void LiveColumns::relabel() {
    view_->relabel();
}

} // namespace parvane
