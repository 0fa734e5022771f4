#include "widgets/FileChooser.h"

#include "platform/Installed.h"
#include "workspace/InterfaceText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>

namespace parvane {
namespace {

Installed<FileChooser>& slot() {
    static Installed<FileChooser> installed([] { return std::make_shared<QtFileChooser>(); });
    return installed;
}

// Qt's file dialog asks whether to replace an existing file in an event loop of its own,
// inside its accept(): a sign-out or a quit meanwhile would take the dialog down under that
// loop. This one asks in a window-modal question opened with open(), which runs no loop of
// its own and goes with the dialog, and lets Qt's accept go through once the answer is yes. A
// native dialog (it has none of Qt's widgets, so no layout) asks by itself.
class ChooserDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        if (acceptMode() == AcceptSave && layout() && !question_) {
            const QString path = selectedFiles().value(0);
            const QFileInfo existing(path);
            if (!path.isEmpty() && existing.exists() && !existing.isDir()) {
                askToReplace(path, existing.fileName());
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    void askToReplace(const QString& path, const QString& name) {
        question_ = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    L("{0} 已存在。\n您想要替换它吗？", name),
                                    QMessageBox::Yes | QMessageBox::No, this);
        question_->setObjectName(QStringLiteral("replaceQuestion"));
        question_->setAttribute(Qt::WA_DeleteOnClose);
        question_->setWindowModality(Qt::WindowModal);
        question_->setTextFormat(Qt::PlainText); // the name is the user's
        question_->setDefaultButton(QMessageBox::No);
        question_->setEscapeButton(QMessageBox::No);
        connect(question_, &QMessageBox::finished, this, [this, path](int answer) {
            question_.clear(); // it goes from the event loop; a new save asks anew
            if (answer != QMessageBox::Yes || selectedFiles().value(0) != path)
                return;
            // Asked already: Qt's accept takes the file without asking again.
            setOption(DontConfirmOverwrite);
            QFileDialog::accept();
            setOption(DontConfirmOverwrite, false);
        });
        question_->open();
    }

    QPointer<QMessageBox> question_;
};

void show(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode,
          FileChooser::Done done) {
    auto* dialog = new ChooserDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    // The user's documents, not the folder the program was started from; a proposed name with
    // a folder of its own opens there.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    if (!request.proposedName.isEmpty())
        dialog->selectFile(request.proposedName);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [done, answered](const QString& path) {
                         *answered = true;
                         done(path);
                     });
    QObject::connect(dialog, &QDialog::rejected, dialog, [done, answered] {
        if (!*answered) {
            *answered = true;
            done(std::nullopt);
        }
    });
    dialog->open();
}

} // namespace

std::shared_ptr<FileChooser> FileChooser::current() {
    return slot().get();
}

void FileChooser::install(std::shared_ptr<FileChooser> chooser) {
    slot().install(std::move(chooser));
}

void QtFileChooser::openFile(QWidget* parent, const FileRequest& request, Done done) {
    show(parent, request, QFileDialog::AcceptOpen, std::move(done));
}

void QtFileChooser::saveFile(QWidget* parent, const FileRequest& request, Done done) {
    show(parent, request, QFileDialog::AcceptSave, std::move(done));
}

} // namespace parvane
