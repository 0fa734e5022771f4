#include "app/live/ModeControls.h"

#include "app/live/LiveColumns.h"
#include "app/live/LiveIcons.h"
#include "app/live/LivePage.h"
#include "display/views/DesktopCaptionPanel.h"
#include "widgets/AccessibleRoles.h"
#include "workspace/InterfaceText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace parvane {
namespace {

// A mode button: its label on a rounded tint of the accent while its mode is selected.
class ModeButton final : public QToolButton {
public:
    ModeButton(QWidget* parent) : QToolButton(parent) {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setAutoRaise(true);
        setCheckable(true);
        setContentsMargins(4, 3, 4, 3);
    }
    QColor accent;

protected:
    // Draws the tint and then the button as the style draws an unchecked one. The checked
    // state is only left out of the style option: a paint never changes the button's state,
    // which would schedule another paint (and emit `toggled`).
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (isChecked()) {
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = accent;
            fill.setAlphaF(0.16f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
            painter.setRenderHint(QPainter::Antialiasing, false);
            option.state &= ~QStyle::State_On;
            if (!isDown())
                option.state |= QStyle::State_Raised;
        }
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

} // namespace

ModeControls::ModeControls(LivePage& page, QWidget* parent)
    : QWidget(parent), page_(page), minimise_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (TranslationMode mode : allTranslationModes) {
        auto* button = new ModeButton(this);
        // One mode of three is the page's.
        readAs(button, ButtonRole::choice);
        button->setText(LL(rawValue(mode)));
        // A click toggles the button, and so does the accessible toggle action, which emits no
        // click: both reach the mode through `toggled`. The row's own updates are not input.
        connect(button, &QToolButton::toggled, this, [this, mode] {
            if (refreshing_)
                return;
            // Pressed again in desktop mode, the button brings back a panel the user closed.
            if (mode == TranslationMode::desktop && page_.mode() == TranslationMode::desktop)
                page_.openDesktopPanel();
            else
                page_.setMode(mode);
            refresh();
        });
        buttons_[size_t(mode)] = button;
        row->addWidget(button);
    }
    minimise_->setAutoRaise(true);
    connect(minimise_, &QToolButton::clicked, this, [] {
        if (QWidget* window = mainWindow())
            window->showMinimized();
    });
    row->addWidget(minimise_);
    readWithRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relabel();
}

void ModeControls::relabel() {
    for (TranslationMode mode : allTranslationModes)
        buttons_[size_t(mode)]->setIcon(liveIcon(icon(mode), palette(), 14));
    minimise_->setIcon(liveIcon(QStringLiteral("minus.circle"), palette()));
    minimise_->setAccessibleName(L("收起主窗口"));
    minimise_->setToolTip(L("收起主窗口"));
    refresh(); // the mode names
}

void ModeControls::refresh() {
    const QScopedValueRollback<bool> refreshing(refreshing_, true);
    for (TranslationMode mode : allTranslationModes) {
        auto* button = static_cast<ModeButton*>(buttons_[size_t(mode)]);
        const bool selected = page_.mode() == mode;
        button->setChecked(selected);
        button->accent = page_.accent();
        QFont font = button->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        button->setText(LL(rawValue(mode)));
        button->update();
    }
    const DesktopCaptionPanel* panel = page_.panel_;
    minimise_->setVisible(page_.mode() == TranslationMode::desktop && panel && panel->visible());
}

void ModeControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panelFill(palette()));
    painter.drawRoundedRect(QRectF(rect()), 11, 11);
}

QWidget* ModeControls::mainWindow() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->objectName() == QLatin1String("captions") ||
            window->windowTitle() == QLatin1String("Parvane"))
            return window;
    return nullptr;
}

} // namespace parvane
