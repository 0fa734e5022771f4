/*
 * Opens the summary sheet for a transcript and remembers the report and id saved from it.
 * openSheet reads the host's callbacks at that moment and wraps the save callback, so a successful
 * save also updates this button's label. The sheet belongs to the window's sheet host, not to the
 * button, which is why both sides hold guarded pointers and the destructor closes the sheet
 * itself.
 */
#include "ai/views/SummaryButton.h"

#include "widgets/SheetHost.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"

#include <QEvent>

namespace parvane {

SummaryButton::SummaryButton(SummarySource source, bool compact, QWidget* parent)
    : QToolButton(parent), source_(std::move(source)), compact_(compact) {
    setObjectName(QStringLiteral("summaryButton"));
    setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    setAutoRaise(false);
    connect(this, &QToolButton::clicked, this, &SummaryButton::openSheet);
    relabel();
}

SummaryButton::~SummaryButton() {
    closeSheet();
}

void SummaryButton::closeSheet() {
    // Deleting null does nothing, and the guarded pointer clears itself, so this can be called
    // with no sheet open or twice in a row.
    delete sheet_.data();
}

void SummaryButton::reset() {
    generatedReport_.reset();
    generatedID_.reset();
    if (sheet_)
        sheet_->reject();
    relabel();
}

void SummaryButton::relabel() {
    const bool known =
        generatedReport_ || (source_.existingReport && source_.existingReport().has_value());
    setText(known ? L("摘要报告") : L("AI 摘要"));
    setToolTip(known ? L("查看摘要报告") : L("AI 摘要"));
    const QColor ink = palette().color(QPalette::ButtonText);
    // iconInk_ starts as an invalid colour, which differs from the palette's, so the first call
    // draws the icon.
    if (ink != iconInk_) {
        iconInk_ = ink;
        setIcon(symbolIcon(QStringLiteral("list.bullet.rectangle"), ink));
    }
}

void SummaryButton::openSheet() {
    // One sheet at a time. The enabled check covers direct calls, since a disabled button sends no
    // clicks.
    if (sheet_ || !isEnabled())
        return;
    const std::optional<SummaryReport> existing =
        source_.existingReport ? source_.existingReport() : std::nullopt;
    const std::optional<QUuid> stored = source_.reportID ? source_.reportID() : std::nullopt;
    QPointer<SummaryButton> self(this);
    SummarySheetModel::SaveReport save = source_.saveReport;
    // Remembers a stored report here; a failure goes back to the sheet unchanged.
    auto wrapped = [self, save](const SummaryReport& report) -> RecordResult<QUuid> {
        if (!self) // the host has gone: there is nowhere to store it
            return RecordError::writeFailed(QString());
        RecordResult<QUuid> saved = save(report);
        // Checked again because the save runs host code, which may have destroyed the button
        // meanwhile.
        if (saved.ok() && self) {
            self->generatedReport_ = report;
            self->generatedID_ = *saved;
            self->relabel();
        }
        return saved;
    };
    auto* sheet =
        new SummarySheet(source_.summaryText ? source_.summaryText() : QString(), wrapped,
                         source_.followUpStore ? source_.followUpStore() : FollowUpStore(QString()),
                         existing ? existing : generatedReport_, source_.allowsRefresh,
                         generatedID_ ? generatedID_ : stored, SheetHost::of(this));
    // Deletion on close clears sheet_, which lets a later click open a new sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

void SummaryButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
}

} // namespace parvane
