/*
 * Builds three modal dialogs of the words page: a prompt for one line of text, the sheet that
 * saves an entry into a folder, and the sheet that shows a word in full. The prompt knows no model
 * and hands its text out through `confirmed`. The save sheet writes the chosen folder to the model
 * as soon as it changes, then asks the model to save and closes only on success. The word sheet
 * reads the selected word once, when it is built.
 */
#include "pages/words/WordDialogs.h"

#include "pages/words/EntryView.h"
#include "records/WordsModel.h"
#include "workspace/InterfaceText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Set to plain text because titles, messages and words are shown as they are, without any markup
// in them being interpreted.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

WordPromptDialog::WordPromptDialog(const QString& title, const QString& message,
                                   const QString& placeholder, const QString& confirm,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    QLabel* heading = plain(title, this);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    column->addWidget(heading);
    // An empty message gets no label, so no gap is left between the heading and the field.
    if (!message.isEmpty())
        column->addWidget(plain(message, this));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("promptField"));
    field_->setPlaceholderText(placeholder);
    // Named by its prompt, which a screen reader would not read once text is typed.
    field_->setAccessibleName(placeholder);
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L("取消"), this);
    confirm_ = new QPushButton(confirm, this);
    confirm_->setObjectName(QStringLiteral("confirm"));
    // As the default button it is pressed by Return in the field, which therefore needs no
    // connection of its own.
    confirm_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog is accepted before the signal goes out, so a receiver that opens another window
    // does not find this one still up. The text is passed exactly as typed, with no trimming and
    // also when empty.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        const QString text = field_->text();
        accept();
        emit confirmed(text);
    });
    setMinimumWidth(320);
}

SaveEntrySheet::SaveEntrySheet(WordsModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("saveSheet"));
    setWindowTitle(L("加入单词本"));
    setModal(true);
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(13);
    QLabel* title = plain(L("加入单词本"), this);
    QFont bold = title->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    // Without an entry to save the line is left blank instead of reading through an empty
    // optional.
    column->addWidget(plain(model_.saveEntry() ? model_.saveEntry()->word : QString(), this));
    auto* form = new QFormLayout;
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("folderPicker"));
    form->addRow(L("保存到"), picker_);
    column->addLayout(form);
    error_ = plain(QString(), this);
    error_->setObjectName(QStringLiteral("sheetError"));
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    error_->setPalette(red);
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(L("取消"), this);
    save_ = new QPushButton(L("保存"), this);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // The first item carries an invalid QVariant, which stands for no folder; the others carry
    // their folder's id.
    picker_->addItem(L("单词本"), QVariant());
    for (const WordFolder& folder : model_.saveFolderChoices())
        picker_->addItem(model_.folderTitle(folder), folder.id);
    const std::optional<QUuid> chosen = model_.saveFolder();
    // No chosen folder means item 0. A chosen id is searched among the items, so the second folder
    // gives index 2, and an id that is not listed gives -1, which the next line turns into 0.
    const int index = chosen ? picker_->findData(*chosen) : 0;
    picker_->setCurrentIndex(index < 0 ? 0 : index);
    // Connected only after the picker is filled and set. Adding the first item already moves the
    // index from -1 to 0, and that would otherwise overwrite the model's folder with none.
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int) {
        const QVariant data = picker_->currentData();
        model_.setSaveFolder(data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // When the save fails the sheet stays open with the choice intact, and the refresh brings up
    // the book's error.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (model_.confirmSave())
            accept();
        else
            refresh();
    });
    refresh();
}

// The label is hidden when there is no error, so it takes no room in the column; an error the book
// already has shows as soon as the sheet is built.
void SaveEntrySheet::refresh() {
    error_->setText(model_.book().error());
    error_->setVisible(!model_.book().error().isEmpty());
}

WordDetailSheet::WordDetailSheet(WordsModel& model, WordPronouncer& speaker, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("wordSheet"));
    setModal(true);
    // Named after its word, which it shows in full: a screen reader names the window it opens.
    if (model.selectedWord())
        setWindowTitle(model.selectedWord()->entry.word);
    setMinimumSize(520, 400);
    resize(650, 590);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new QPushButton(L("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    top->addWidget(close);
    column->addLayout(top);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // With no word selected the area stays empty. The view needs no parent here because
    // `setWidget()` takes ownership of it, and `false` leaves out the save row.
    if (model.selectedWord())
        area->setWidget(new EntryView(model.selectedWord()->entry, false, model, speaker));
    column->addWidget(area, 1);
}

} // namespace parvane
