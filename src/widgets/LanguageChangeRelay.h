#pragma once

#include "platform/Defaults.h"

#include <QObject>

namespace parvane {

/// The one listener of the interface-language preference: a change of it in `store` reaches
/// every window as Qt's own QEvent::LanguageChange, which Qt hands on to each child widget; a
/// widget relabels itself in `changeEvent`. Main thread only.
class LanguageChangeRelay : public QObject {
    Q_OBJECT
public:
    explicit LanguageChangeRelay(Defaults store, QObject* parent = nullptr);

    /// Sends QEvent::LanguageChange to every top-level widget now.
    static void broadcast();

private:
    Defaults store_;
};

} // namespace parvane
