// The windows a host's content opens (menus, sheets) are drawn in the host's palette and follow
// its changes, however the part that made them came under the host.
#include "widgets/SheetHost.h"

#include <QMenu>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace parvane;

namespace {

QPalette withWindow(QColor colour) {
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    return palette;
}

} // namespace

TEST(SheetHost, MenusFollowTheHostsPaletteHoweverTheirPartCameUnderIt) {
    const QColor dark(0x1f, 0x1f, 0x21), light(0xf0, 0xf0, 0xf0), own(0x80, 0x20, 0x20);
    struct Case {
        const char* name;
        bool builtApart; // the part is made without a parent and placed afterwards
        bool ownPalette; // the menu sets a palette of its own, which stays
    };
    const Case cases[] = {
        {"made under the host", false, false},
        {"part built apart, then placed", true, false},
        {"part built apart, menu with its own palette", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        SheetHost::mark(&host);
        host.setPalette(withWindow(light));
        auto* layout = new QVBoxLayout(&host);
        auto* part = new QWidget(c.builtApart ? nullptr : &host);
        auto* button = new QWidget(part);
        auto* menu = new QMenu(button);
        if (c.ownPalette)
            menu->setPalette(withWindow(own));
        layout->addWidget(part);

        host.setPalette(withWindow(dark));
        EXPECT_EQ(menu->palette().color(QPalette::Window), c.ownPalette ? own : dark);
        host.setPalette(withWindow(light));
        EXPECT_EQ(menu->palette().color(QPalette::Window), c.ownPalette ? own : light);
    }
}

// A part that never comes under a host keeps the program's look for its menus.
TEST(SheetHost, APartOutsideAnyHostLeavesItsMenusAlone) {
    QWidget window;
    window.setPalette(withWindow(QColor(0x1f, 0x1f, 0x21)));
    auto* layout = new QVBoxLayout(&window);
    auto* part = new QWidget;
    auto* menu = new QMenu(part);
    layout->addWidget(part);
    EXPECT_EQ(menu->palette().color(QPalette::Window), QPalette().color(QPalette::Window));
}
