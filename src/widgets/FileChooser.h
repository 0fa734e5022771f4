#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace parvane {

/// What a file dialog asks for.
struct FileRequest {
    QString title;
    QStringList nameFilters; ///< e.g. "CSV (*.csv)"; the first is selected
    QString proposedName;    ///< save dialogs: the file name offered
    QString defaultSuffix;   ///< save dialogs: added when the user types a name without one
};

/// The file-open and save dialogs, behind a small interface so that tests can answer them.
/// Every dialog is window-modal over `parent` and answers once, on the main thread, with the
/// chosen path or none when the user cancelled.
class FileChooser {
public:
    using Done = std::function<void(std::optional<QString> path)>;
    virtual ~FileChooser() = default;

    virtual void openFile(QWidget* parent, const FileRequest& request, Done done) = 0;
    virtual void saveFile(QWidget* parent, const FileRequest& request, Done done) = 0;

    /// The chooser in use: the installed one, else Qt's file dialogs.
    static std::shared_ptr<FileChooser> current();
    /// Replaces the chooser (tests); none brings Qt's dialogs back.
    static void install(std::shared_ptr<FileChooser> chooser);
};

/// Qt's file dialogs as window-modal sheets, opening in the user's documents folder (the home
/// folder when there is none). A save onto an existing file asks "{0} 已存在。\n您想要替换它吗？"
/// in a window-modal question of its own (Qt's would run a loop of its own inside the dialog).
class QtFileChooser final : public FileChooser {
public:
    void openFile(QWidget* parent, const FileRequest& request, Done done) override;
    void saveFile(QWidget* parent, const FileRequest& request, Done done) override;
};

} // namespace parvane
