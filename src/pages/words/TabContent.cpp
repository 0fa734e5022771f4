/*
 * Swaps a tab's content inside its layout, hiding and detaching the old widget at once but leaving
 * its deletion to the event loop.
 */
#include "pages/words/TabContent.h"

#include <QBoxLayout>
#include <QWidget>

namespace parvane::TabContent {

void retire(QWidget* content) {
    content->hide();
    content->setParent(nullptr);
    content->deleteLater();
}

void replace(QBoxLayout* layout, QWidget*& shown, QWidget* next) {
    if (shown) {
        layout->replaceWidget(shown, next);
        retire(shown);
    } else {
        layout->addWidget(next, 1);
    }
    layout->setStretchFactor(next, 1);
    shown = next;
}

} // namespace parvane::TabContent
