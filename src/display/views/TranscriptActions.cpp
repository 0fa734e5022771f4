/*
 * Keeps the transcript controls in step with two stored preferences and hands the shown text to
 * the clipboard or a file. A user's choice is only written to the store; the store's change signal
 * then leads through preferenceChanged to refresh, which sets the checked button, the language and
 * what is visible. Changes made elsewhere take the same path. The text is either held here or made
 * by a callback when an action asks for it. Each refresh and resize ends in arrange, which picks
 * one row or two.
 */
#include "display/views/TranscriptActions.h"

#include "display/TranscriptFile.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/Clipboard.h"
#include "widgets/FailureLine.h"
#include "widgets/FileChooser.h"
#include "widgets/SegmentButton.h"
#include "widgets/SheetHost.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

namespace parvane {
namespace {

// A display choice: a tool button drawn as a segment, filled with the accent while checked.
class SegmentToolButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (!isChecked()) {
            painter.drawComplexControl(QStyle::CC_ToolButton, option);
            return;
        }
        // The panel as the style draws an unchecked button, the accent over it, then the label
        // in the accent's text colour; only the option leaves the checked state out.
        option.state &= ~QStyle::State_On;
        // The style may have marked the checked button as sunken; raised makes the panel look like
        // an unchecked one unless the mouse holds it down.
        if (!isDown())
            option.state |= QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);
        SegmentButton::paintSelectedFace(painter, *this);
        // The label gets its own copy of the option, so its smaller rectangle and changed text
        // colour stay out of the option used for the panel and the focus test.
        QStyleOptionToolButton label = option;
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        label.rect =
            style()
                ->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, this)
                .adjusted(frame, frame, -frame, -frame);
        label.palette.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        painter.drawControl(QStyle::CE_ToolButtonLabel, label);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = label.rect.adjusted(1, 1, -1, -1);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

QToolButton* toolButton(QWidget* parent, bool checkable) {
    QToolButton* button = checkable ? new SegmentToolButton(parent) : new QToolButton(parent);
    button->setCheckable(checkable);
    button->setAutoRaise(false);
    QFont font = button->font();
    // A font set in pixels reports a point size of -1 and keeps its size; a 10 point font becomes
    // 9.2.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.92);
    button->setFont(font);
    return button;
}

} // namespace

// Members are initialised in the order of their declaration, and the buttons and the picker take
// display_ or actionsBox_ as parent, so those two must stay declared before them.
TranscriptActions::TranscriptActions(Defaults store, bool compact, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), compact_(compact), grid_(new QGridLayout(this)),
      display_(new QWidget(this)), actionsBox_(new QWidget(this)),
      actions_(new QHBoxLayout(actionsBox_)), layoutGroup_(new QButtonGroup(this)),
      bubbles_(toolButton(display_, true)), full_(toolButton(display_, true)),
      language_(new QComboBox(display_)), copy_(toolButton(actionsBox_, false)),
      export_(toolButton(actionsBox_, false)), exportError_(failureLine(this, true)) {
    setObjectName(QStringLiteral("transcriptActions"));
    auto* displayRow = new QHBoxLayout(display_);
    displayRow->setContentsMargins(0, 0, 0, 0);
    displayRow->setSpacing(0);
    displayRow->addWidget(bubbles_);
    displayRow->addWidget(full_);
    displayRow->addSpacing(8);
    displayRow->addWidget(language_);
    layoutGroup_->setExclusive(true);
    // Bubbles or the full text: one of two, in the group of the display choices.
    readAs(bubbles_, ButtonRole::choice);
    readAs(full_, ButtonRole::choice);
    readWithRole(display_, QAccessible::Grouping);
    layoutGroup_->addButton(bubbles_, int(TranscriptLayout::bubbles));
    layoutGroup_->addButton(full_, int(TranscriptLayout::full));
    // The item order is fixed: relabel and refresh address translated as index 0 and original as
    // index 1. The texts stay empty until relabel fills them in.
    language_->addItem(QString(), int(TranscriptLanguage::translated));
    language_->addItem(QString(), int(TranscriptLanguage::original));
    language_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(8);
    actions_->addWidget(copy_);
    actions_->addWidget(export_);
    for (QToolButton* button : {copy_, export_})
        button->setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly
                                            : Qt::ToolButtonTextBesideIcon);

    // The grid must not hold the bar at the width of one row, or it could never become narrow
    // enough for arrange to change to two.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(compact_ ? 5 : 8);
    grid_->setVerticalSpacing(4);
    arrange();

    // Followed on the check, not the click: an assistive tool's toggle action checks a button
    // without clicking it.
    connect(layoutGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A switch toggles two buttons, and only the newly checked one counts. Comparing with the
        // stored value keeps refresh, which checks a button to match the store, from writing that
        // value back.
        if (checked && layoutChoice() != TranscriptLayout(id))
            Preferences::write(store_, Preferences::transcriptLayout, TranscriptLayout(id));
    });
    // This signal comes from the user's choice only, not from setCurrentIndex, so refresh does not
    // trigger a write here.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        Preferences::write(store_, Preferences::transcriptLanguage,
                           TranscriptLanguage(language_->itemData(index).toInt()));
    });
    connect(copy_, &QToolButton::clicked, this, &TranscriptActions::copyText);
    connect(export_, &QToolButton::clicked, this, &TranscriptActions::exportText);
    connect(store_.notifier(), &DefaultsNotifier::changed, this,
            &TranscriptActions::preferenceChanged);
    relabel();
}

TranscriptLayout TranscriptActions::layoutChoice() const {
    return Preferences::read(store_, Preferences::transcriptLayout);
}

TranscriptLanguage TranscriptActions::languageChoice() const {
    return Preferences::read(store_, Preferences::transcriptLanguage);
}

void TranscriptActions::setText(const QString& text) {
    // An equal text still has to go through while a source is set, because the source would
    // otherwise go on supplying the text.
    if (text == text_ && !source_)
        return;
    source_ = nullptr;
    text_ = text;
    hasText_ = !text.isEmpty();
    refresh();
}

void TranscriptActions::setTextSource(std::function<QString()> source, bool hasText) {
    source_ = std::move(source);
    text_.clear();
    // A live transcript may call this at every draft, so nothing is refreshed while the buttons
    // already match. The button is checked too, since hasText_ alone doesn't prove it was enabled
    // accordingly.
    if (hasText == hasText_ && copy_->isEnabled() == hasText)
        return;
    hasText_ = hasText;
    refresh();
}

void TranscriptActions::setFileName(const QString& name) {
    fileName_ = name;
}

void TranscriptActions::preferenceChanged(const QString& key) {
    if (Preferences::transcriptLayout.is(key) || Preferences::transcriptLanguage.is(key))
        refresh();
}

void TranscriptActions::relabel() {
    bubbles_->setText(LL(rawValue(TranscriptLayout::bubbles)));
    full_->setText(LL(rawValue(TranscriptLayout::full)));
    // The pair is one choice, "Display"; each button is named by what it shows.
    display_->setAccessibleName(L("显示方式"));
    language_->setItemText(0, LL(rawValue(TranscriptLanguage::translated)));
    language_->setItemText(1, LL(rawValue(TranscriptLanguage::original)));
    language_->setAccessibleName(L("全文语言"));
    copy_->setText(L("复制"));
    copy_->setToolTip(L("复制全文"));
    export_->setText(L("导出 TXT"));
    export_->setToolTip(L("导出 TXT"));
    // The icons are made for the present text colour, which is why a palette change also runs
    // relabel.
    const QColor ink = palette().color(QPalette::ButtonText);
    copy_->setIcon(symbolIcon(QStringLiteral("doc.on.doc"), ink));
    export_->setIcon(symbolIcon(QStringLiteral("square.and.arrow.down"), ink));
    refresh();
}

void TranscriptActions::refresh() {
    // Checking one button unchecks the other through the exclusive group, so only the wanted one
    // is set.
    const bool full = layoutChoice() == TranscriptLayout::full;
    (full ? full_ : bubbles_)->setChecked(true);
    language_->setCurrentIndex(languageChoice() == TranscriptLanguage::translated ? 0 : 1);
    language_->setVisible(full);
    copy_->setVisible(full);
    export_->setVisible(full);
    copy_->setEnabled(hasText_);
    export_->setEnabled(hasText_);
    // Showing or hiding the full-text controls changes the width needed, so the parent layout is
    // told and the rows are chosen again.
    updateGeometry();
    arrange();
}

void TranscriptActions::startFresh() {
    setFailure(exportError_, QString());
}

void TranscriptActions::copyText() {
    // Asked for once and kept, as a source may build the text anew at each call; the text tested
    // is then the text copied.
    const QString shown = text();
    if (shown.isEmpty())
        return;
    Clipboard::current()->setText(shown);
}

void TranscriptActions::exportText() {
    const QString shown = text();
    if (shown.isEmpty())
        return;
    FileRequest request;
    request.title = L("导出 TXT");
    request.nameFilters = {TranscriptFile::nameFilter()};
    request.proposedName = fileName_ + QStringLiteral(".txt");
    request.defaultSuffix = QStringLiteral("txt");
    // The text is fixed before the dialog opens, so a live transcript that grows meanwhile doesn't
    // change what is written.
    const TranscriptFile document{shown};
    // The answer may come after the bar is gone. The pointer is then null, and the callback
    // returns before it writes the file or touches the failure line.
    const QPointer<TranscriptActions> self(this);
    FileChooser::current()->saveFile(
        SheetHost::of(this), request, [self, document](std::optional<QString> path) {
            if (!self || !path)
                return; // a cancelled dialog reports nothing
            const std::optional<TranscriptFileError> failure = document.write(*path);
            // A successful write clears an earlier failure, while a cancelled dialog returns above
            // and leaves it standing.
            setFailure(self->exportError_,
                       failure ? L("导出失败：{0}", failure->description()) : QString());
        });
}

void TranscriptActions::arrange() {
    // With 180 for the display choices, 8 spacing and 150 for the actions, 338 is needed: a bar
    // 320 wide takes two rows, one 340 wide takes one.
    const int needed =
        display_->sizeHint().width() + grid_->horizontalSpacing() + actionsBox_->sizeHint().width();
    // A width of zero counts as not yet laid out and keeps one row, as compact does at any width.
    const bool twoRows = !compact_ && width() > 0 && needed > width();
    // Resizing calls this often, so the grid is rebuilt only when the form changes. The empty grid
    // of the constructor's call must pass, although twoRows_ already matches.
    if (grid_->count() > 0 && twoRows == twoRows_)
        return;
    twoRows_ = twoRows;
    grid_->removeWidget(display_);
    grid_->removeWidget(actionsBox_);
    grid_->removeWidget(exportError_);
    grid_->addWidget(display_, 0, 0, Qt::AlignLeft);
    if (twoRows_) {
        grid_->addWidget(actionsBox_, 1, 0, 1, 2, Qt::AlignLeft);
        grid_->addWidget(exportError_, 2, 0, 1, 2);
        // The second column takes the spare width, which keeps the controls together at the left.
        grid_->setColumnStretch(1, 1);
    } else {
        grid_->addWidget(actionsBox_, 0, 1, Qt::AlignLeft);
        grid_->addWidget(exportError_, 1, 0, 1, 2);
        grid_->setColumnStretch(1, 1);
    }
}

QSize TranscriptActions::sizeHint() const {
    return QWidget::sizeHint();
}

QSize TranscriptActions::minimumSizeHint() const {
    // Two rows are the narrowest form.
    const QSize one = QWidget::minimumSizeHint();
    // The wider of the two groups is enough: with 180 and 150 the bar may shrink to 180, where
    // arrange has already stacked them. The compact form never stacks and so needs its whole row.
    const int width = compact_
                          ? one.width()
                          : std::max(display_->sizeHint().width(), actionsBox_->sizeHint().width());
    return {width, one.height()};
}

void TranscriptActions::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar already has its new width here, which arrange compares with the width needed.
    arrange();
}

void TranscriptActions::changeEvent(QEvent* event) {
    // Texts and icon colours are both read again in relabel, so one call serves either change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

} // namespace parvane
