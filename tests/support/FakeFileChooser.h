#pragma once

#include "widgets/FileChooser.h"

#include <QList>
#include <memory>

namespace parvane::support {

/// A file chooser that answers with the paths it was given (none = the user cancels) and
/// remembers what it was asked. `Installed` puts one in force for a test's lifetime.
class FakeFileChooser : public FileChooser {
public:
    struct Question {
        bool save = false;
        QString title;
        QString proposedName;
        QStringList nameFilters;
    };

    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    QList<Question> questions;

    std::optional<QString> openFile(QWidget*, const QString& title,
                                    const QStringList& nameFilters) override {
        questions.append({false, title, QString(), nameFilters});
        return openAnswer;
    }
    std::optional<QString> saveFile(QWidget*, const QString& title, const QString& proposedName,
                                    const QStringList& nameFilters) override {
        questions.append({true, title, proposedName, nameFilters});
        return saveAnswer;
    }

    struct Installed {
        std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
        Installed() { FileChooser::install(chooser); }
        ~Installed() { FileChooser::install(nullptr); }
        FakeFileChooser* operator->() const { return chooser.get(); }
    };
};

} // namespace parvane::support
