#include "widgets/FileChooser.h"

#include "platform/Installed.h"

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

Installed<FileChooser>& chooser() {
    static Installed<FileChooser> service([] { return std::make_shared<DialogChooser>(); });
    return service;
}

} // namespace

std::shared_ptr<FileChooser> FileChooser::current() {
    return chooser().get();
}

void FileChooser::install(std::shared_ptr<FileChooser> replacement) {
    chooser().install(std::move(replacement));
}

} // namespace parvane
