/*
 * Builds the title row used by the profile and data transfer sheets, and supplies the title font
 * and failure colour that sheets apply to their own labels. A click on the button just emits
 * closeRequested(), so the owning sheet decides what closing involves. The owner also calls
 * relabel() when the interface language changes.
 */
#include "account/views/AccountSheetHeader.h"

#include "workspace/InterfaceText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace parvane {

QFont sheetTitleFont(const QFont& base) {
    QFont font = base;
    // A font sized in pixels reports a point size of -1 and keeps its size here; a 10 point base
    // becomes 14 points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor failureColor(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0xff, 0x6b, 0x6b)
                                                             : QColor(0xc6, 0x28, 0x28);
}

AccountSheetHeader::AccountSheetHeader(QWidget* parent) : HeaderBar(QFont(), parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title()->setFont(sheetTitleFont(font()));
    row()->setContentsMargins(22, 22, 22, 22);
    done_ = addButton(QStringLiteral("doneButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, so Return could press this
    // one.
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &AccountSheetHeader::closeRequested);
    relabel();
}

void AccountSheetHeader::setTitle(const QString& title) {
    this->title()->setText(title);
}

void AccountSheetHeader::relabel() {
    done_->setText(A(QStringLiteral("完成"), QStringLiteral("Done")));
}

} // namespace parvane
