#include "widgets/SecondaryText.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace parvane {

QColor secondaryColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}
namespace {

// Q_OBJECT gives the follower a meta-object of its own, which is what `findChild` matches on:
// without it any child object (a selectable label's text control, a widget's layout) passes as
// a follower, and the widget would never get one.
class SecondaryFollower final : public QObject {
    Q_OBJECT
public:
    explicit SecondaryFollower(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && !applying_ &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    void apply() {
        const QPalette inherited =
            widget_->parentWidget() ? widget_->parentWidget()->palette() : QApplication::palette();
        QPalette palette = widget_->palette();
        const QColor color = secondaryColor(inherited);
        if (palette.color(QPalette::WindowText) == color &&
            palette.isBrushSet(QPalette::Active, QPalette::WindowText))
            return;
        palette.setColor(QPalette::WindowText, color);
        applying_ = true;
        widget_->setPalette(palette);
        applying_ = false;
    }

    QWidget* widget_;
    bool applying_ = false;
};

} // namespace

void useSecondaryText(QWidget* widget) {
    if (widget && !widget->findChild<SecondaryFollower*>(QString(), Qt::FindDirectChildrenOnly))
        new SecondaryFollower(widget);
}

} // namespace parvane

#include "SecondaryText.moc"
