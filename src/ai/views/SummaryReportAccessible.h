#pragma once

#include <QAccessibleWidget>

namespace parvane {

class SummaryReportView;

/// What assistive technology reads of a summary report: read-only, selectable text named by the
/// report's title, whose text is the report as shown (its title when shown, the overview, each
/// heading and each point after its "• ", one paragraph a line), with the view's selection, the
/// boxes of its characters and scrolling to a part of it. Main thread only.
class SummaryReportAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SummaryReportAccessible(SummaryReportView* view);

    /// Installs the interface factory for report views (once per process).
    static void install();
    /// Tells assistive technology that the text went from `before` to the view's text now.
    static void textChanged(SummaryReportView* view, const QString& before);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(QAccessible::Text t) const override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    SummaryReportView* view() const;
};

} // namespace parvane
