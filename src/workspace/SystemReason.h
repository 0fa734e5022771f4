#pragma once

#include <QString>

namespace parvane {

/// A file-system failure as the error lines say it: the common reasons (no space, no
/// permission, a read-only disk, a folder where a file belongs, nothing there, a file another
/// writer holds) worded in the interface language, the system's own text kept after them in
/// brackets; any other reason as the system gives it. Chosen when called, in the interface
/// language of that moment.
namespace SystemReason {

/// For a C library error number (`errno`).
QString of(int errorNumber);
/// For the text the system gave, as a file's `errorString()` carries it: worded when it is
/// the system's text of one of the common reasons, else unchanged.
QString ofText(const QString& systemText);

} // namespace SystemReason

} // namespace parvane
