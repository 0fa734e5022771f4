// Parvane: live interpretation of classroom speech.
#include "app/Tallowmere.h"
#include "platform/HeapPolicy.h"
#include "widgets/QtTranslations.h"

#include <QApplication>

// Calls the heap setup before the QApplication exists, then sets the application names, installs
// the translations and returns the result of `Tallowmere::run()` as the exit code.
int main(int argc, char** argv) {
    parvane::returnLargeBlocksToSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QApplication::setDesktopFileName(QStringLiteral("parvane"));
    parvane::QtTranslations::install();
    return parvane::Tallowmere::run();
}
