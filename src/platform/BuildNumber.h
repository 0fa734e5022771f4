#pragma once

#include <QString>

namespace parvane {

/// The running build's number: the one the service is told in every call's header and the one
/// the program compares offered releases with. It is the environment's PARVANE_BUILD_NUMBER,
/// else the build setting of that name, else "36", the number the service protocol assumes for
/// a build that names none; so a build never tells the service one number and counts itself as
/// another.
QString buildNumber();

/// A build number as a number: a decimal integer with an optional sign, within 64 bits; 0 for
/// any other text.
qint64 buildNumberValue(const QString& text);

} // namespace parvane
