// The secondary text colour reaches every kind of widget, also those that already have child
// objects of their own, and follows a later palette change.
#include "widgets/SecondaryText.h"

#include "widgets/TextStyle.h"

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

// A secondary caption made before it is placed (a page built on its own, then shown in the
// dark window) takes the colour of the window it lands in, and follows it from then on; it does
// not keep the grey of the light palette it was styled in.
TEST(SecondaryText, ASecondaryCaptionStyledBeforeItIsPlacedTakesItsWindowsColours) {
    QWidget window;
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x1f, 0x1f, 0x21));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    window.setPalette(dark);
    auto* caption = new QLabel(QStringLiteral("CSV"));
    TextStyle::caption(caption, true);
    caption->setParent(&window);
    EXPECT_GE(caption->palette().color(QPalette::WindowText).lightness(), 128);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), secondaryColor(dark));

    QPalette light = dark;
    light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    light.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(light);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), secondaryColor(light));
}
