// Prints one preference as a new process sees it: "<type> <value>", or "absent".
// Usage: defaults-probe SUITE KEY   (SUITE "-" for the standard store)
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

using namespace parvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString suiteName = QString::fromUtf8(argv[1]);
    const QString key = QString::fromUtf8(argv[2]);
    std::optional<Defaults> store =
        suiteName == QLatin1String("-") ? Defaults::standard() : Defaults::suite(suiteName);
    if (!store)
        return 3;
    QTextStream out(stdout);
    const QVariant value = store->object(key);
    if (!value.isValid()) {
        out << "absent\n";
    } else if (value.metaType() == QMetaType::fromType<Date>()) {
        out << "date " << QString::number(value.value<Date>().seconds, 'f', 6) << "\n";
    } else {
        out << value.metaType().name() << " "
            << QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact)
            << "\n";
    }
    return 0;
}
