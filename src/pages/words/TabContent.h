#pragma once

class QBoxLayout;
class QWidget;

namespace parvane {

/// The one content a tab of the words page shows under its bar, swapped whole when the model
/// calls for another.
namespace TabContent {

/// Takes `content` out of the widget tree at once (nothing finds it any more) and frees it once
/// its input is done: it may be what is handling the input that replaces it.
void retire(QWidget* content);

/// Shows `next` in `shown`'s place in `layout` (added at its end when nothing is shown yet),
/// taking the tab's free height, and retires what was shown; `shown` becomes `next`.
void replace(QBoxLayout* layout, QWidget*& shown, QWidget* next);

} // namespace TabContent

} // namespace parvane
