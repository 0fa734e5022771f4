#pragma once

#include <QFont>
#include <QLabel>
#include <array>
#include <optional>
#include <utility>

namespace parvane {

/// A label whose text wraps and whose size answers cost at most one text layout per text, font
/// and width. A layout asks a wrapping label for its size, its least size and its height at a width
/// several times a pass; Qt answers each anew, and a selectable label lays its text out as a
/// document two to five times per answer. On a page of many such labels the layout then costs
/// far more than the drawing.
///
/// A selectable label of plain text (the kind Qt lays out as a document) measures its text
/// itself, breaking its paragraphs into lines with a text layout once per width asked (once in
/// all while they fit unbroken); the answers are those Qt gives, computed the same way (the size is
/// the document's at the width Qt's document adjustment settles on, the least size that of the
/// longest word and of one line). Other labels keep Qt's answers, with their heights at the last
/// few widths remembered. Everything is measured again when the text, the font, the margins or
/// the style change. Main thread.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    ~WrappingLabel() override;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the measures depend on besides the style.
    struct Shape {
        QString text;
        QFont font;
        int margin = 0;
        int indent = -1;
        int frame = 0;
        int minimumWidth = 0;
        QMargins contents;
        Qt::Alignment alignment;
        bool selectable = false;
        bool operator==(const Shape&) const = default;
    };
    struct Height {
        int width = -1;
        int height = 0;
    };

    Shape shape() const;
    /// Forgets every measure when the shape changed since they were taken.
    void follow() const;
    bool measuresItself() const;
    /// The text laid out in lines `width` wide, as a document without margins lays it out: the
    /// width of its longest line and its height.
    QSizeF breakLines(qreal width) const;
    /// The same, remembered for the text's unbounded width and the last few widths.
    QSizeF textSize(qreal width) const;
    /// The size of that document: `width` wide, or wider when a word is longer.
    QSizeF documentSize(qreal width) const;
    /// The label's size at `width`; -1: the size Qt's document adjustment chooses.
    QSize sizeForWidth(int width) const;

    mutable Shape measured_;
    mutable bool forgotten_ = true;
    mutable std::optional<QSizeF> natural_;
    mutable std::array<std::pair<qreal, QSizeF>, 6> sizes_{};
    mutable qsizetype nextSize_ = 0;
    mutable std::array<Height, 4> heights_;
    mutable qsizetype next_ = 0;
    mutable std::optional<QSize> hint_;
    mutable std::optional<QSize> least_;
};

} // namespace parvane
