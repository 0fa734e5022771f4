// Qt's file dialog behind the chooser: a save onto an existing file asks in a window-modal
// question of the chooser's own, which runs no event loop of its own; no keeps the dialog open
// and the file as it was, yes answers with the file; anything else answers at once.
#include "widgets/FileChooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace parvane {
namespace {

constexpr char kept[] = "kept";

class QtFileChooserTest : public ::testing::Test {
protected:
    void TearDown() override {
        delete window;
        QTest::qWait(20);
    }
    /// Opens a dialog (a save or an open one) proposing `name` in the temporary folder.
    QFileDialog* open(bool save, const QString& name) {
        window = new QWidget;
        window->show();
        FileRequest request;
        request.title = QStringLiteral("Export");
        request.proposedName = folder.filePath(name);
        const auto done = [this](std::optional<QString> path) { answers.append(path); };
        if (save)
            chooser.saveFile(window, request, done);
        else
            chooser.openFile(window, request, done);
        auto* dialog = window->findChild<QFileDialog*>();
        if (dialog)
            dialog->selectFile(folder.filePath(name));
        return dialog;
    }
    static void pressSave(QFileDialog* dialog) {
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    }
    QString existing(const QString& name) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
        return file.fileName();
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QtFileChooser chooser;
    QWidget* window = nullptr;
    QList<std::optional<QString>> answers;
};

TEST_F(QtFileChooserTest, ASaveOntoAnExistingFileAsksInAQuestionOfItsOwn) {
    const QString path = existing(QStringLiteral("lesson.txt"));
    QFileDialog* dialog = open(true, QStringLiteral("lesson.txt"));
    ASSERT_TRUE(dialog);
    const int level = QThread::currentThread()->loopLevel();
    pressSave(dialog);
    // The call returned: no loop ran inside it, and the question waits, window-modal.
    auto* question = dialog->findChild<QMessageBox*>(QStringLiteral("replaceQuestion"));
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QThread::currentThread()->loopLevel(), level);
    EXPECT_TRUE(question->text().contains(QStringLiteral("lesson.txt")))
        << question->text().toStdString();
    EXPECT_TRUE(answers.isEmpty());

    // No: the dialog stays, nothing is answered and the file is as it was.
    question->button(QMessageBox::No)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(contents(path), QByteArray(kept));

    // Saving again asks again; yes answers with the file.
    pressSave(dialog);
    QMessageBox* again = nullptr;
    for (QMessageBox* box : dialog->findChildren<QMessageBox*>(QStringLiteral("replaceQuestion")))
        if (box->isVisible())
            again = box;
    ASSERT_TRUE(again);
    again->button(QMessageBox::Yes)->click();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], std::optional<QString>(path));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(QtFileChooserTest, WhatNeedsNoQuestionIsAnsweredAtOnce) {
    const struct {
        const char* name;
        bool save;
        bool fileExists;
    } cases[] = {
        {"a save under a new name", true, false},
        {"opening an existing file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'-') + ".txt";
        if (c.fileExists)
            existing(name);
        QFileDialog* dialog = open(c.save, name);
        ASSERT_TRUE(dialog);
        pressSave(dialog);
        EXPECT_FALSE(dialog->findChild<QMessageBox*>(QStringLiteral("replaceQuestion")));
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0], std::optional<QString>(folder.filePath(name)));
        delete window;
        window = nullptr;
    }
}

} // namespace
} // namespace parvane
