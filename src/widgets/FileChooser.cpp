#include "widgets/FileChooser.h"

#include <QFileDialog>
#include <QPointer>

namespace parvane {
namespace {

class DialogChooser : public FileChooser {
public:
    std::optional<QString> openFile(QWidget* parent, const QString& title,
                                    const QStringList& nameFilters) override {
        QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        return run(dialog, nameFilters);
    }
    std::optional<QString> saveFile(QWidget* parent, const QString& title,
                                    const QString& proposedName,
                                    const QStringList& nameFilters) override {
        QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(proposedName);
        return run(dialog, nameFilters);
    }

private:
    static std::optional<QString> run(QPointer<QFileDialog> dialog,
                                      const QStringList& nameFilters) {
        dialog->setNameFilters(nameFilters);
        dialog->setWindowModality(Qt::WindowModal);
        const int answer = dialog->exec();
        // The parent (and with it the dialog) may have gone while the dialog ran.
        if (!dialog)
            return std::nullopt;
        std::optional<QString> chosen;
        if (answer == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().first();
        delete dialog;
        return chosen;
    }
};

std::shared_ptr<FileChooser>& installed() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

} // namespace

std::shared_ptr<FileChooser> FileChooser::current() {
    if (!installed())
        installed() = std::make_shared<DialogChooser>();
    return installed();
}

void FileChooser::install(std::shared_ptr<FileChooser> chooser) {
    installed() = std::move(chooser);
}

} // namespace parvane
