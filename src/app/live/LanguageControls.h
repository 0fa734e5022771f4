#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace parvane {

class LivePage;

/// The language row of the live page: the source picker, the swap button, the target picker
/// and the optional lesson name. The pickers offer the selected engine's languages and write
/// "sourceLanguage" and "targetLanguage"; the row is locked while a session starts or runs.
class LanguageControls : public QWidget {
    Q_OBJECT
public:
    /// The widest the lesson name's field grows to fit its name.
    static constexpr int lessonFieldWidest = 200;

    explicit LanguageControls(LivePage& page, QWidget* parent = nullptr);

    /// Rebuilds the pickers from the engine's lists and the stored codes, and sets what is
    /// enabled from the session state.
    void refresh();
    /// Reads every text and picture again (the interface language or the palette changed).
    void relabel();

    /// Whether the current pair may be swapped.
    bool canSwapLanguages() const;
    /// The swap button's action.
    void swap();

    QComboBox* sourcePicker() const { return source_; }
    QComboBox* targetPicker() const { return target_; }
    QToolButton* swapButton() const { return swap_; }
    QLineEdit* lessonField() const { return lesson_; }

private:
    /// The width the lesson field needs to show `text` whole.
    int lessonWidth(const QString& text) const;
    /// Sizes the lesson field for its prompt and its name.
    void fitLessonField();
    void fill(QComboBox* picker, const std::vector<std::pair<QString, QString>>& entries,
              const QString& selected, const std::function<bool(const QString&)>& enabled);

    LivePage& page_;
    QComboBox* source_;
    QToolButton* swap_;
    QComboBox* target_;
    QLineEdit* lesson_;
    bool filling_ = false;
};

} // namespace parvane
