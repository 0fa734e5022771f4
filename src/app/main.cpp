// Parvane: live interpretation of classroom speech.
#include "account/AccountWorkspace.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parvane"));
    QTextStream out(stdout);
    out << "Parvane workspace: " << parvane::AccountWorkspace::root() << Qt::endl;
    return 0;
}
