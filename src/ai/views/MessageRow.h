#pragma once

#include "display/StyledText.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace parvane {

class StyledTextView;

/// One message of a follow-up conversation: a bubble with a small label line (icon and name)
/// over the message text. The user's bubble sits at the right on a faint accent fill, the AI's
/// at the left on a faint fill of the text colour. The text can be replaced in place (a
/// streaming answer grows without the row being made again).
class MessageRow : public QWidget {
    Q_OBJECT
public:
    MessageRow(const QString& label, bool fromUser, QWidget* parent = nullptr);

    void setText(const StyledText& text);
    void setLabel(const QString& label);
    void setAccent(const QColor& accent);
    StyledTextView* textView() const { return text_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    bool fromUser_;
    QColor accent_;
    QWidget* bubble_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* label_ = nullptr;
    StyledTextView* text_ = nullptr;
};

} // namespace parvane
