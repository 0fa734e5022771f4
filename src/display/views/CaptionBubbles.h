#pragma once

#include "display/views/CaptionLabel.h"
#include "platform/Date.h"
#include "records/CaptionSource.h"
#include "workspace/DisplayOptions.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <limits>
#include <optional>

class QLabel;

namespace parvane {

/// What one caption bubble shows. Equal values draw the same, so a list redraws only the
/// bubbles whose value changed.
struct CaptionBubbles {
    QString original;
    QString translation; ///< empty while not yet translated
    std::optional<Date> time;
    double size = 20; ///< caption text size ("captionSize")
    QColor accent;
    bool live = false; ///< a provisional caption
    CaptionTypeface typeface = CaptionTypeface::system;
    QStringList keywords;      ///< empty while highlighting is off
    double maximumWidth = 640; ///< infinity for the wide layout
    std::optional<CaptionSource> source;

    bool operator==(const CaptionBubbles&) const = default;

    static constexpr double unbounded = std::numeric_limits<double>::infinity();
};

/// One caption as a bubble: its time above, then a rounded card with the audio source, the
/// translation in the chosen face and size, and the original smaller below it. The card is as
/// wide as offered up to `maximumWidth` and sits at the leading edge; its text can be selected.
class CaptionBubbleView : public QWidget {
    Q_OBJECT
public:
    explicit CaptionBubbleView(QWidget* parent = nullptr);

    void setValue(const CaptionBubbles& value);
    const CaptionBubbles& value() const { return value_; }

    /// The height of a bubble with this value at `width`, without building a view.
    static int heightFor(const CaptionBubbles& value, int width);
    /// The font size of the original: 0.53 × size, at least 14.
    static double originalSize(double size);

    CaptionLabel* translationLabel() const { return translation_; }
    CaptionLabel* originalLabel() const { return original_; }
    QLabel* placeholderLabel() const { return placeholder_; }
    QWidget* sourceLine() const { return sourceLine_; }
    QWidget* timeLine() const { return timeLabel_; }
    /// The card's rectangle in this view's coordinates.
    QRect cardRect() const { return card_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(value_, width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void drawSourceIcon();
    void place();

    CaptionBubbles value_;
    CaptionLabel* timeLabel_;
    QWidget* sourceLine_;
    QLabel* sourceIcon_;
    QLabel* sourceText_;
    CaptionLabel* translation_;
    QLabel* placeholder_;
    CaptionLabel* original_;
    QRect card_;
};

} // namespace parvane
