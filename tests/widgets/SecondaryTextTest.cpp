// The secondary text colour reaches every kind of widget, also those that already have child
// objects of their own, and follows a later palette change.
#include "widgets/SecondaryText.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;

TEST(SecondaryText, EveryKindOfWidgetGetsTheColourAndKeepsFollowingThePalette) {
    QWidget window;
    auto* plain = new QLabel(QStringLiteral("plain"), &window);
    auto* selectable = new QLabel(QStringLiteral("selectable"), &window);
    selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* withLayout = new QWidget(&window);
    new QVBoxLayout(withLayout);
    for (QWidget* widget :
         {static_cast<QWidget*>(plain), static_cast<QWidget*>(selectable), withLayout}) {
        SCOPED_TRACE(widget->metaObject()->className());
        useSecondaryText(widget);
        useSecondaryText(widget); // a second call adds no second follower
        EXPECT_EQ(widget->palette().color(QPalette::WindowText), secondaryColor(window.palette()));
    }
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(dark);
    for (QWidget* widget :
         {static_cast<QWidget*>(plain), static_cast<QWidget*>(selectable), withLayout})
        EXPECT_EQ(widget->palette().color(QPalette::WindowText), secondaryColor(dark))
            << widget->metaObject()->className();
}
