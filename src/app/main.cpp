// Parvane: live interpretation of classroom speech.
#include "app/Tallowmere.h"
#include "platform/HeapPolicy.h"

#include <QApplication>

int main(int argc, char** argv) {
    parvane::returnLargeBlocksToSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QApplication::setDesktopFileName(QStringLiteral("parvane"));
    return parvane::Tallowmere::run();
}
