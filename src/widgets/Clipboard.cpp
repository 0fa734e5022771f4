#include "widgets/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace parvane {
namespace {

std::shared_ptr<Clipboard>& slot() {
    static std::shared_ptr<Clipboard> clipboard;
    return clipboard;
}

} // namespace

std::shared_ptr<Clipboard> Clipboard::installed() {
    if (!slot())
        slot() = std::make_shared<SystemClipboard>();
    return slot();
}

void Clipboard::install(std::shared_ptr<Clipboard> clipboard) {
    slot() = std::move(clipboard);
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
