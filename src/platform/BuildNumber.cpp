/*
 * Picks the build's number text afresh at each call, where a variable that is set but empty counts
 * as unset, and parses such texts.
 */
#include "platform/BuildNumber.h"

#include <QByteArray>
#include <QRegularExpression>

#ifndef PARVANE_BUILD_NUMBER
#define PARVANE_BUILD_NUMBER ""
#endif

namespace parvane {

QString buildNumber() {
    const QByteArray fromEnvironment = qgetenv("PARVANE_BUILD_NUMBER");
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    const QString setting = QString::fromUtf8(PARVANE_BUILD_NUMBER);
    return setting.isEmpty() ? QStringLiteral("36") : setting;
}

qint64 buildNumberValue(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // 9223372036854775808 passes the pattern but does not fit a signed 64-bit integer, so ok is
    // false and the result is 0.
    return ok ? value : 0;
}

} // namespace parvane
