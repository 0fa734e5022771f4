#include "widgets/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace parvane::Clipboard {
namespace {
std::function<void(const QString&)>& writer() {
    static std::function<void(const QString&)> installed;
    return installed;
}
} // namespace

void copy(const QString& text) {
    if (writer()) {
        writer()(text);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data);
}

void setWriterForTesting(std::function<void(const QString&)> writer) {
    Clipboard::writer() = std::move(writer);
}

} // namespace parvane::Clipboard
