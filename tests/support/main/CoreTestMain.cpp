// The main of every test executable that tests no widget: a Qt core application in a
// temporary home, so that no test reads or writes the real user's files. These executables
// link the core library alone, so a Gui or Widgets use in the core fails to link.
#include "support/TemporaryHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    parvane::support::TemporaryHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
