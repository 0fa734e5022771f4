#pragma once

#include "app/Page.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

namespace parvane {
class AccountAvatar;
}

namespace parvane {

class ContentView;

/// One clickable row of the sidebar (a page, the notice button, the account): an icon and,
/// when expanded, a text, on a rounded background that shows the selection.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarRow(QWidget* parent = nullptr);

    /// The row draws its text as it stands: an "&" in it (a nickname's) is shown, never taken
    /// for a keyboard shortcut as a button's text would be.
    void setText(const QString& text) {
        QAbstractButton::setText(text);
        setShortcut(QKeySequence());
    }
    void setSymbol(const QString& name) {
        if (name == symbol_)
            return;
        symbol_ = name;
        update();
    }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    void setCollapsed(bool collapsed);
    void setAccent(const QColor& accent) {
        if (accent == accent_)
            return;
        accent_ = accent;
        update();
    }
    void setIconColor(const QColor& color) {
        if (color == iconColor_)
            return;
        iconColor_ = color;
        update();
    }
    /// The picture drawn in place of the symbol (the account's avatar).
    void setPicture(const QPixmap& picture) {
        picture_ = picture;
        update();
    }
    void setSubtitle(const QString& text) {
        subtitle_ = text;
        update();
    }
    const QString& subtitle() const { return subtitle_; }
    /// A widget shown in the icon's place (the account's avatar); the row keeps it placed.
    void setLeadingWidget(QWidget* widget);
    void setIconWidth(int width) {
        iconWidth_ = width;
        updateGeometry();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// A press never unmarks a checkable row by itself: the window marks the page shown.
    void nextCheckState() override {}

private:
    void placeLeading();

    QWidget* leading_ = nullptr;
    QString symbol_;
    QString subtitle_;
    QPixmap picture_;
    QColor accent_;
    QColor iconColor_;
    // The symbol as last drawn, with the name and colour it was drawn for: a row is painted
    // on every change of the session, and an icon made anew for each paint would leave a
    // fresh copy in Qt's pixmap cache every time.
    QIcon drawn_;
    QString drawnSymbol_;
    QColor drawnColor_;
    bool selected_ = false;
    bool collapsed_ = false;
    int iconWidth_ = 18;
};

/// The left column of the main window: the product mark and name with the collapse toggle,
/// the rows of the pages that exist, the notice row while an update or an announcement waits,
/// the signed-in account, the privacy line, and "正在生成字幕" while audio is captured. It can
/// be collapsed to a 56-point strip of icons (the account's "sidebarCollapsed"); texts then
/// stay as help texts and accessibility labels. Built in the interface language of the moment
/// (the window builds a new one when the language changes); `refresh` follows every other
/// change. Main thread only.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedWidth = 56;
    static constexpr int expandedWidth = 175;

    explicit Sidebar(ContentView& window, QWidget* parent = nullptr);

    /// Re-reads the window, the session, the notices and the model.
    void refresh();
    bool collapsed() const { return collapsed_; }

    QAbstractButton* toggle() const { return toggle_; }
    QList<SidebarRow*> pageRows() const { return pageRows_; }
    SidebarRow* noticeRow() const { return noticeRow_; }
    SidebarRow* accountRow() const { return accountRow_; }
    QWidget* captureStatus() const { return captureStatus_; }
    QWidget* privacyStatus() const { return privacyStatus_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* statusRow(const QString& text, const QString& icon, const QColor& color,
                       QLabel** iconLabel, QLabel** textLabel);
    void applyCollapsed(bool animate);
    void toggleCollapsed();

    ContentView& window_;
    bool collapsed_ = false;
    QVBoxLayout* column_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QLabel* mark_ = nullptr;
    QLabel* name_ = nullptr;
    QAbstractButton* toggle_ = nullptr;
    QList<SidebarRow*> pageRows_;
    SidebarRow* noticeRow_ = nullptr;
    QWidget* accountBlock_ = nullptr;
    SidebarRow* accountRow_ = nullptr;
    AccountAvatar* avatar_ = nullptr;
    QWidget* privacyStatus_ = nullptr;
    QWidget* captureStatus_ = nullptr;
    QLabel* privacyIcon_ = nullptr;
    QLabel* privacyText_ = nullptr;
    QLabel* captureIcon_ = nullptr;
    QLabel* captureText_ = nullptr;
    QColor toggleInk_;    ///< the colour the collapse toggle's icon was drawn in
    QColor captureColor_; ///< the colour of the capture status's picture
    QPointer<QPropertyAnimation> animation_;
};

} // namespace parvane
