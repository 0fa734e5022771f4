// Starts as the program does on a data home: prints "first" when it is the running program
// (then stays, printing "activated" for each later launch that asks it to come to the front),
// or "second" when another one runs (then asks it, prints "told" or "not told" and exits 0 or 1).
//
//   instance-holder <data home>
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

using namespace parvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.first()) {
        std::printf("second\n");
        std::fflush(stdout);
        const bool told = instance.activateRunning(std::chrono::seconds(60));
        std::printf(told ? "told\n" : "not told\n");
        return told ? 0 : 1;
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, [] {
        std::printf("activated\n");
        std::fflush(stdout);
    });
    std::printf("first\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
