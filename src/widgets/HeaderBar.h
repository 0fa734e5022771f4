#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace parvane {

/// The head of a page or sheet: its title in large semibold type (plain text) at the left, its
/// buttons at the right in the order they were added, 16 px apart, all centred vertically. The
/// owner sets the texts (and relabels them on a language change).
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    HeaderBar(int titlePixels, QWidget* parent);
    /// A head whose title is drawn in `titleFont` as it is given.
    HeaderBar(const QFont& titleFont, QWidget* parent);

    QLabel* title() const { return title_; }
    /// A new button at the right end, named `objectName` when given.
    QPushButton* addButton(const QString& objectName = {});
    /// The row itself, for margins.
    QHBoxLayout* row() const { return layout_; }

private:
    void build();

    QHBoxLayout* layout_ = nullptr;
    QLabel* title_ = nullptr;
};

/// The red failure line of a form: callout size, plain text that wraps and can be selected.
QLabel* formFailureLine(QWidget* parent);

} // namespace parvane
