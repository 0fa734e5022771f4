#include "app/live/LiveIcons.h"

#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace parvane {
namespace {

struct ThemeIcon {
    const char* theme;
    QStyle::StandardPixmap fallback;
};

} // namespace

QIcon liveIcon(const QString& symbol, const QPalette& palette, int size) {
    static const QHash<QString, ThemeIcon> themed = {
        {QStringLiteral("stop.fill"), {"media-playback-stop", QStyle::SP_MediaStop}},
        {QStringLiteral("pause.fill"), {"media-playback-pause", QStyle::SP_MediaPause}},
        {QStringLiteral("play.fill"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("xmark"), {"process-stop", QStyle::SP_DialogCancelButton}},
    };
    const auto found = themed.constFind(symbol);
    if (found != themed.constEnd()) {
        const QIcon theme = QIcon::fromTheme(QString::fromLatin1(found->theme));
        if (!theme.isNull())
            return theme;
        return QApplication::style()->standardIcon(found->fallback);
    }
    return symbolIcon(symbol, palette.color(QPalette::WindowText), size);
}

} // namespace parvane
