#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace parvane {

class DesktopCaptionView;
struct DesktopCaptionRow;

/// What assistive technologies see of the desktop caption view. The caption rows and the hint
/// line are painted, not widgets, so the view's interface adds them to its widget children: each
/// shown row as a button named by its texts (source, translation, original) with the hint
/// "点击查看完整原文和译文", whose press opens the row's full text as a click does; a row's source
/// icon as a graphic with the source's name as its help text; and, while no row is shown, the
/// hint line as static text. The interfaces of the painted items are made when first asked
/// for and dropped when their row leaves the view. Main thread only.
class DesktopCaptionAccessible : public QAccessibleWidget {
public:
    explicit DesktopCaptionAccessible(DesktopCaptionView* view);
    ~DesktopCaptionAccessible() override;

    /// Gives the view its interface (installed once per process, with the resize grip's) and
    /// shows the source icons' help texts when the pointer rests on them.
    static void attach(DesktopCaptionView* view);
    /// Tells assistive technologies that the painted items changed, when one has looked at the
    /// view (its interface exists) and they did.
    static void itemsChanged(DesktopCaptionView* view);
    /// The help text under a point of the view: the name of a row's source under its icon,
    /// else "".
    static QString toolTipAt(const DesktopCaptionView& view, QPoint at, QRect* area = nullptr);
    /// Opens the row's full text, as a click on it does.
    static void press(DesktopCaptionView& view, const DesktopCaptionRow& row);
    /// Where the hint line is drawn, in the view's coordinates.
    static QRect hintArea(const DesktopCaptionView& view);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    DesktopCaptionView* view() const;
    /// The painted items now shown ("hint", or the rows' ids, oldest first); drops the
    /// interfaces of items no longer shown.
    QStringList items() const;
    QAccessibleInterface* item(const QString& key) const;

    const DesktopCaptionView* of_;
    mutable QHash<QString, QAccessible::Id> interfaces_;
    mutable QStringList shown_;
};

} // namespace parvane
