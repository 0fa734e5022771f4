#pragma once

#include "widgets/HeaderBar.h"

#include <QString>

class QLabel;
class QPushButton;

namespace parvane {

/// The header row of the account sheets: the title large and semibold, a flexible space and a
/// "完成" / "Done" button that Escape also presses, 22 points of padding on every side.
class AccountSheetHeader : public HeaderBar {
    Q_OBJECT
public:
    explicit AccountSheetHeader(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    /// Labels the button again in the interface language of the moment.
    void relabel();
    QPushButton* doneButton() const { return done_; }
    QLabel* titleLabel() const { return title(); }

signals:
    void closeRequested();

private:
    QPushButton* done_ = nullptr;
};

/// The larger semibold font of sheet titles, made from `base`.
QFont sheetTitleFont(const QFont& base);
/// A text colour for failure lines that reads on light and dark palettes.
QColor failureColor(const QPalette& palette);

} // namespace parvane
