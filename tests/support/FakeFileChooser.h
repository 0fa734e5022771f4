#pragma once

#include "widgets/Clipboard.h"
#include "widgets/FileChooser.h"

#include <QList>

namespace parvane::support {

/// Answers file dialogs at once with the next queued answer (a path, or none for a cancel)
/// and keeps every request it was asked.
class FakeFileChooser final : public FileChooser {
public:
    void openFile(QWidget*, const FileRequest& request, Done done) override {
        saves.append(false);
        answer(request, done);
    }
    void saveFile(QWidget*, const FileRequest& request, Done done) override {
        saves.append(true);
        answer(request, done);
    }
    QList<std::optional<QString>> answers;
    QList<FileRequest> requests;
    QList<bool> saves; ///< for each request, whether it was a save dialog

private:
    void answer(const FileRequest& request, const Done& done) {
        requests.append(request);
        done(answers.isEmpty() ? std::nullopt : answers.takeFirst());
    }
};

/// A clipboard that only remembers its text and how often it was cleared and written.
class FakeClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        text_ = text;
        ++writes;
    }
    QString text() const override { return text_; }
    int writes = 0;

private:
    QString text_;
};

/// Installs the fakes for the life of the object.
struct FakeDesktopScope {
    FakeDesktopScope() {
        FileChooser::install(files);
        Clipboard::install(clipboard);
    }
    ~FakeDesktopScope() {
        FileChooser::install(nullptr);
        Clipboard::install(nullptr);
    }
    std::shared_ptr<FakeFileChooser> files = std::make_shared<FakeFileChooser>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
};

} // namespace parvane::support
