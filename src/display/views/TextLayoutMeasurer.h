#pragma once

#include "display/DesktopCaptionLines.h"

#include <QFont>

namespace parvane {

/// Line fitting measured with Qt's text layout in a given font.
class TextLayoutMeasurer final : public CaptionLineMeasurer {
public:
    explicit TextLayoutMeasurer(QFont font) : font_(std::move(font)) {}
    double pointSize() const override;
    std::unique_ptr<CaptionTypesetter> typesetter(const QString& text) const override;

private:
    QFont font_;
};

/// `DesktopCaptionLines::recent` measured in a font.
QStringList recentLines(const QString& text, double width, const QFont& font, int limit);

} // namespace parvane
