/*
 * Offers export, import and, while it is possible, a claim of legacy data for the current account,
 * and shows how each went. A choice travels through the file chooser or a confirmation to
 * transfer_, which does the work and emits changed; update() then shows its notice and failure
 * texts and fits the height. When the reload count has moved, update() rebuilds the button group
 * first. The chooser and the confirmation answer through callbacks, so an import is spread over
 * chooseImport(), importChosen() and the handlers given to confirm().
 */
#include "account/views/DataTransferSheet.h"

#include "account/AccountSession.h"
#include "account/views/AccountSheetHeader.h"
#include "platform/Clock.h"
#include "widgets/FileChooser.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Plain text format keeps characters such as angle brackets in a notice, failure or translated
// text from being read as markup. Word wrap makes the label's height depend on its width, which
// update() relies on when it sizes the sheet.
QLabel* wrapped(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QStringList jsonFilter() {
    return {QStringLiteral("JSON (*.json)")};
}

} // namespace

DataTransferSheet::DataTransferSheet(AccountSession& account, QWidget* parent)
    : QDialog(parent), transfer_(account) {
    setObjectName(QStringLiteral("dataTransfer"));
    setWindowModality(Qt::WindowModal);
    // The width has to stay fixed because update() derives the height from it.
    setFixedWidth(590);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new AccountSheetHeader(this);
    connect(header_, &AccountSheetHeader::closeRequested, this, &DataTransferSheet::reject);
    column->addWidget(header_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    auto* body = new QWidget(this);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(22, 22, 22, 22);
    body_->setSpacing(16);
    notice_ = wrapped(body);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure_ = wrapped(body);
    failure_->setObjectName(QStringLiteral("failure"));
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->addWidget(notice_);
    body_->addWidget(failure_);
    column->addWidget(body);
    // The header, the body layout and both message labels must exist by now: buildGroup() ends in
    // relabel(), which writes to the header and calls update(), which writes to the labels.
    buildGroup();
    connect(&transfer_, &AccountDataTransfer::changed, this, &DataTransferSheet::update);
    relabel();
}

void DataTransferSheet::buildGroup() {
    // The group is made again after an import or a claim, so the claim button follows the
    // marker.
    builtFor_ = transfer_.reloadCount();
    // Deleting the group destroys its labels, buttons and inner layout with it; deleting null on
    // the first build does nothing. The claim runs from the confirmation's button, after the claim
    // button's own click has returned, so a rebuild caused by it does not delete a button that is
    // still emitting.
    delete group_;
    // The other button pointers are assigned again below in each build, but this one may not be.
    // Left alone it would dangle, and relabel() and claimButton() both use it.
    claim_ = nullptr;
    group_ = new QGroupBox(body_->parentWidget());
    auto* inner = new QVBoxLayout(group_);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(12);
    explanation_ = wrapped(group_);
    QFont callout = explanation_->font();
    if (callout.pointSizeF() > 0)
        callout.setPointSizeF(callout.pointSizeF() * 0.95);
    explanation_->setFont(callout);
    useSecondaryText(explanation_);
    inner->addWidget(explanation_);
    auto* buttons = new QHBoxLayout;
    export_ = new QPushButton(group_);
    // This button and its neighbours opt out of auto-default, so that Return does not start an
    // export, an import or a claim by accident.
    export_->setAutoDefault(false);
    connect(export_, &QPushButton::clicked, this, &DataTransferSheet::exportData);
    buttons->addWidget(export_);
    import_ = new QPushButton(group_);
    import_->setAutoDefault(false);
    connect(import_, &QPushButton::clicked, this, &DataTransferSheet::chooseImport);
    buttons->addWidget(import_);
    // This is asked once for each build. The button therefore appears or goes away when the group
    // is rebuilt, not at the moment the answer changes.
    if (AccountDataTransfer::canClaimLegacy()) {
        claim_ = new QPushButton(group_);
        claim_->setObjectName(QStringLiteral("claimButton"));
        claim_->setAutoDefault(false);
        connect(claim_, &QPushButton::clicked, this, [this] {
            // The state is checked at the click because the button stays enabled while the
            // transfer is blocked.
            if (transfer_.blocked())
                return;
            confirm(
                A(QStringLiteral("将旧版本资料归入当前账号？"),
                  QStringLiteral("Claim legacy data for this account?")),
                A(QStringLiteral("这台电脑上的旧版资料只能由一个账号认领。请确认这是你的账号。"),
                  QStringLiteral("Legacy data on this computer can be claimed by one "
                                 "account. Make sure this is your account.")),
                A(QStringLiteral("确认认领"), QStringLiteral("Claim data")),
                [this] { run([this] { transfer_.confirmClaim(); }); }, {});
        });
        buttons->addWidget(claim_);
    }
    buttons->addStretch(1);
    inner->addLayout(buttons);
    note_ = wrapped(group_);
    TextStyle::caption(note_, false);
    useSecondaryText(note_);
    inner->addWidget(note_);
    // Index 0 puts a rebuilt group back above the notice and failure labels, which stay in the
    // layout between builds.
    body_->insertWidget(0, group_);
    relabel();
}

// Sets the texts in the current interface language and ends in update(), because new texts can
// wrap differently and need another height. It also serves as the last step of buildGroup(), whose
// new widgets start without text.
void DataTransferSheet::relabel() {
    header_->setTitle(A(QStringLiteral("本机数据迁移"), QStringLiteral("Local data transfer")));
    setWindowTitle(A(QStringLiteral("本机数据迁移"), QStringLiteral("Local data transfer")));
    header_->relabel();
    if (!group_)
        return;
    group_->setTitle(A(QStringLiteral("本机数据迁移"), QStringLiteral("Local data transfer")));
    explanation_->setText(A(
        QStringLiteral("包含当前账号的历史、摘要、追问、单词本、课表和用户偏好。登录凭据与服务端 "
                       "API Key 不包含在文件中。新设备不会自动同步，请登录后手动导入；不同账号的"
                       "本机记录不会合并。"),
        QStringLiteral("Includes local records and preferences for the current account. Sessions "
                       "and server API keys are excluded. Sign in on your new device, then import "
                       "manually. Account folders remain separate.")));
    export_->setText(A(QStringLiteral("导出数据"), QStringLiteral("Export data")));
    import_->setText(A(QStringLiteral("导入数据"), QStringLiteral("Import data")));
    // The claim button is absent when the last build found nothing to claim.
    if (claim_)
        claim_->setText(A(QStringLiteral("认领旧版本资料"), QStringLiteral("Import legacy data")));
    note_->setText(A(QStringLiteral("导出文件包含你的原文与对话，请保存在安全位置。导入前会自动备份"
                                    "当前账号资料。"),
                     QStringLiteral("Exports contain your transcripts and conversations. Store "
                                    "them safely. Your current account is backed up before "
                                    "import.")));
    update();
}

void DataTransferSheet::update() {
    // buildGroup() records the new count before it reaches update() again through relabel(), so
    // the nested call takes the path below and the recursion stops after one level. That nested
    // call has already refreshed the messages and the height, hence the return. For example, a
    // count going from 0 to 1 causes one rebuild, and later calls with 1 cause none.
    if (transfer_.reloadCount() != builtFor_) {
        buildGroup();
        return;
    }
    notice_->setText(transfer_.notice());
    notice_->setVisible(!transfer_.notice().isEmpty());
    failure_->setText(transfer_.failure());
    failure_->setVisible(!transfer_.failure().isEmpty());
    // The colour is judged from the sheet's palette and set on the label alone. The resulting
    // palette event goes to the label, so it does not lead back into the sheet's changeEvent().
    QPalette palette = failure_->palette();
    palette.setColor(QPalette::WindowText, failureColor(this->palette()));
    failure_->setPalette(palette);
    // The height follows the content at the fixed width.
    layout()->activate();
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : layout()->totalSizeHint().height());
}

// The override cursor is a stack, so the one pushed here must be popped after the work. This suits
// work that is finished when it returns; anything started in the background would outlast the busy
// cursor.
void DataTransferSheet::run(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    work();
    QApplication::restoreOverrideCursor();
}

void DataTransferSheet::exportData() {
    const QPointer<DataTransferSheet> self(this);
    const QString name =
        AccountDataTransfer::proposedFileName(Clock::current()->now().toDateTime());
    FileRequest request;
    request.title = A(QStringLiteral("导出数据"), QStringLiteral("Export data"));
    request.nameFilters = jsonFilter();
    request.proposedName = name;
    // The answer may come after the sheet is gone, so the callback holds a guarded pointer instead
    // of this. An empty path means no file was chosen, and nothing happens.
    FileChooser::current()->saveFile(this, request, [self](std::optional<QString> path) {
        if (!self || !path)
            return;
        // Capturing the path by reference works because run() calls the function before it
        // returns.
        self->run([sheet = self.data(), &path] { sheet->transfer_.exportTo(*path); });
    });
}

void DataTransferSheet::chooseImport() {
    // An import replaces what a running session files into: it is refused before a file is
    // asked for, not after.
    if (transfer_.blocked())
        return;
    const QPointer<DataTransferSheet> self(this);
    FileRequest request;
    request.title = A(QStringLiteral("导入数据"), QStringLiteral("Import data"));
    request.nameFilters = jsonFilter();
    FileChooser::current()->openFile(this, request, [self](std::optional<QString> path) {
        if (self && path)
            self->importChosen(*path);
    });
}

// The path is handed to the transfer before the question is asked, since neither confirmImport()
// nor cancelImport() takes one. The answer then ends the pending import one way or the other.
void DataTransferSheet::importChosen(const QString& path) {
    transfer_.chooseImport(path);
    confirm(
        A(QStringLiteral("导入到当前账号？"), QStringLiteral("Import into this account?")),
        A(QStringLiteral("当前资料会先备份，再合并导入。相同文件保留导入版本。当前登录的账号不会"
                         "改变。"),
          QStringLiteral("Current data is backed up, then merged. Imported copies replace "
                         "matching files. The signed-in account does not change.")),
        A(QStringLiteral("导入"), QStringLiteral("Import")),
        [this] { run([this] { transfer_.confirmImport(); }); },
        [this] { transfer_.cancelImport(); });
}

// Shows a question without blocking: the call returns at once and the answer arrives later through
// one of the two functions. They are copied into the handler because the caller's arguments no
// longer exist by then. Either may be empty, as the claim does for its cancel case.
void DataTransferSheet::confirm(const QString& title, const QString& message, const QString& action,
                                std::function<void()> accepted, std::function<void()> cancelled) {
    // One question at a time. The box deletes itself on closing and the guarded pointer then
    // becomes null, which lets the next one open.
    if (confirmation_)
        return;
    confirmation_ = new QMessageBox(this);
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    confirmation_->setWindowModality(Qt::WindowModal);
    confirmation_->setTextFormat(Qt::PlainText);
    confirmation_->setText(title);
    confirmation_->setInformativeText(message);
    QPushButton* cancel = confirmation_->addButton(
        A(QStringLiteral("取消"), QStringLiteral("Cancel")), QMessageBox::RejectRole);
    QPushButton* ok = confirmation_->addButton(action, QMessageBox::AcceptRole);
    // Escape now clicks the cancel button, so it runs the cancelled function just as a click does,
    // and a pending import is dropped.
    confirmation_->setEscapeButton(cancel);
    connect(confirmation_, &QMessageBox::buttonClicked, this,
            [ok, accepted, cancelled](QAbstractButton* button) {
                if (button == ok) {
                    if (accepted)
                        accepted();
                } else if (cancelled) {
                    cancelled();
                }
            });
    confirmation_->open();
}

// A palette change takes the same path as a language change because relabel() ends in update(),
// which picks the failure colour again for the new background.
void DataTransferSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QDialog::changeEvent(event);
}

} // namespace parvane
