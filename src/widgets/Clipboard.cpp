/*
 * Keeps one process-wide clipboard slot that current() reads and install() replaces; the slot is
 * given a factory that makes a SystemClipboard.
 */
#include "widgets/Clipboard.h"

#include "platform/Installed.h"

#include <QClipboard>
#include <QGuiApplication>

namespace parvane {
namespace {

Installed<Clipboard>& slot() {
    // A function-local static is built on the first call, so the slot depends on no start-up
    // order.
    static Installed<Clipboard> installed([] { return std::make_shared<SystemClipboard>(); });
    return installed;
}

} // namespace

std::shared_ptr<Clipboard> Clipboard::current() {
    return slot().get();
}

void Clipboard::install(std::shared_ptr<Clipboard> clipboard) {
    slot().install(std::move(clipboard));
}

void SystemClipboard::setText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QString SystemClipboard::text() const {
    return QGuiApplication::clipboard()->text();
}

} // namespace parvane
