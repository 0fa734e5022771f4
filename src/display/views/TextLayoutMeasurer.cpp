#include "display/views/TextLayoutMeasurer.h"

#include <QFontInfo>
#include <QTextLayout>
#include <cmath>

namespace parvane {
namespace {

// Lays out a window of the text from a start position and hands out its lines in order. A
// new start (or width) lays out afresh; a window that turns out too short for a line is
// doubled, so the cost follows the lines asked for, not the length of the text.
class LayoutTypesetter final : public CaptionTypesetter {
public:
    LayoutTypesetter(const QString& text, const QFont& font, double pixelSize)
        : text_(text), font_(font), pixelSize_(pixelSize) {
        // Line feeds and paragraph separators end a line, as line separators do in a layout.
        for (QChar& c : text_)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator)
                c = QChar::LineSeparator;
    }

    ~LayoutTypesetter() override {
        if (layout_)
            layout_->endLayout();
    }

    int suggestLineBreak(int start, double width) override {
        if (!layout_ || start != next_ || width != width_) {
            const int estimate = int(std::ceil(width / std::max(1.0, 0.25 * pixelSize_))) * 3 + 16;
            restart(start, width, estimate);
        }
        for (;;) {
            QTextLine line = layout_->createLine();
            if (!line.isValid())
                return 0;
            line.setLineWidth(width);
            const int length = line.textLength();
            const int end = start + length;
            if (end >= windowEnd_ && windowEnd_ < text_.size()) {
                restart(start, width, 2 * (windowEnd_ - start));
                continue;
            }
            next_ = end;
            return length;
        }
    }

private:
    void restart(int start, double width, int window) {
        if (layout_)
            layout_->endLayout();
        int end = int(std::min<qsizetype>(text_.size(), qsizetype(start) + std::max(window, 8)));
        if (end < text_.size() && end > start && text_[end - 1].isHighSurrogate())
            ++end;
        layout_ = std::make_unique<QTextLayout>(text_.mid(start, end - start), font_);
        layout_->setCacheEnabled(false);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        layout_->beginLayout();
        origin_ = start;
        next_ = start;
        windowEnd_ = end;
        width_ = width;
    }

    QString text_;
    QFont font_;
    double pixelSize_;
    std::unique_ptr<QTextLayout> layout_;
    int origin_ = 0;
    int next_ = -1;
    int windowEnd_ = 0;
    double width_ = 0;
};

} // namespace

double TextLayoutMeasurer::pointSize() const {
    const double size = QFontInfo(font_).pixelSize();
    return size > 0 ? size : 12;
}

std::unique_ptr<CaptionTypesetter> TextLayoutMeasurer::typesetter(const QString& text) const {
    return std::make_unique<LayoutTypesetter>(text, font_, pointSize());
}

QStringList recentLines(const QString& text, double width, const QFont& font, int limit) {
    return DesktopCaptionLines::recent(text, width, TextLayoutMeasurer(font), limit);
}

} // namespace parvane
