#include "widgets/FileChooser.h"

#include "platform/Installed.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace parvane {
namespace {

Installed<FileChooser>& slot() {
    static Installed<FileChooser> installed([] { return std::make_shared<QtFileChooser>(); });
    return installed;
}

void show(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode,
          FileChooser::Done done) {
    auto* dialog = new QFileDialog(parent, request.title);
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
