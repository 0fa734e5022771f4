/*
 * Doubles every ampersand in a copy: "R&D" comes back as "R&&D".
 */
#include "widgets/ButtonText.h"

namespace parvane {

QString buttonText(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

} // namespace parvane
