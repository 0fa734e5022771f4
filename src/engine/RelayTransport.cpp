#include "engine/RelayTransport.h"

#include <QMetaObject>

namespace parvane {

void RelayTransport::attach(QObject* context, Handlers handlers) {
    context_ = context;
    handlers_ = std::move(handlers);
}

void RelayTransport::deliver(std::function<void()> work) {
    // QPointer is read here only to post; the posted call runs only while the context lives.
    if (QObject* context = context_.data())
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace parvane
