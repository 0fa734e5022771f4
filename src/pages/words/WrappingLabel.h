#pragma once

#include <QLabel>
#include <array>

namespace parvane {

/// A label whose text wraps, remembering its height at the last few widths. A layout asks a
/// wrapping label for its height several times a pass (for its size, its least size and its
/// place), and each answer lays the text out anew; on a page of many such labels the layout
/// then costs far more than the drawing. The heights are forgotten when the text, the font or
/// the style changes. Main thread.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Height {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Height, 4> heights_;
    mutable qsizetype next_ = 0;
    mutable QString measured_;
};

} // namespace parvane
