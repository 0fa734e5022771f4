#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace parvane {

/// Asks the user for a file: a window-modal file dialog over `parent` in the product, a
/// stand-in that answers as told in tests. Name filters are Qt's ("Images (*.png *.jpg)").
/// Main thread only.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    /// One existing file to open; none when the user cancels.
    virtual std::optional<QString> openFile(QWidget* parent, const QString& title,
                                            const QStringList& nameFilters) = 0;
    /// Where to save one file, proposing `proposedName`; none when the user cancels.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& title,
                                            const QString& proposedName,
                                            const QStringList& nameFilters) = 0;

    /// The chooser in force: the file dialog unless another was installed. Held as shared
    /// ownership, so a replacement never leaves a caller with a dangling chooser.
    static std::shared_ptr<FileChooser> current();
    /// Installs a chooser for the whole process; nullptr restores the file dialog.
    static void install(std::shared_ptr<FileChooser> chooser);
};

} // namespace parvane
