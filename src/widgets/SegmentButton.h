#pragma once

#include <QPushButton>

class QPainter;

namespace parvane {

/// One segment of a segmented control: a checkable push button that, while checked, is filled
/// with the window's highlight (its accent) and labelled in the highlight's text colour, so the
/// selected segment stands out from the others in a light and a dark palette alike; unchecked,
/// it is drawn as its style draws a button. Main thread only.
class SegmentButton : public QPushButton {
public:
    explicit SegmentButton(QWidget* parent = nullptr);
    SegmentButton(const QString& text, QWidget* parent = nullptr);

    /// Fills the face of a selected segment, `widget`'s rectangle less its frame, with its
    /// palette's highlight (fainter while it is disabled). Tool-button segments use it too.
    static void paintSelectedFace(QPainter& painter, const QWidget& widget);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace parvane
