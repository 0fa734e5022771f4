#pragma once

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace parvane::TextStyle {

/// The smaller text of notes and states; `secondary` gives it the muted colour, `digits` fixed
/// width digits so that a moving percentage does not jitter.
void caption(QLabel* label, bool secondary, bool digits = false);
/// The text of list entries.
void callout(QLabel* label);
/// A section title.
void headline(QLabel* label);
/// A compact button.
void small(QPushButton* button);
/// A small busy indicator that shows no fraction.
QProgressBar* spinner(QWidget* parent);

} // namespace parvane::TextStyle
