#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace parvane {

/// The red failure line of a view: plain text, wrapped, hidden while it is empty. `small`
/// gives the caption size, else the callout size.
QLabel* failureLine(QWidget* parent, bool small = false);
/// Shows `text` in a failure line, or hides the line when the text is empty.
void setFailure(QLabel* line, const QString& text);

} // namespace parvane
