#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QComboBox;

namespace parvane {

/// The language pane: the interface language ("parvaneInterfaceLanguage"), each language
/// shown by its own name. Disabled while a start is pending or a session runs. A choice takes
/// effect at once in every window.
class LanguagePane : public QWidget {
    Q_OBJECT
public:
    explicit LanguagePane(SettingsContext& context, QWidget* parent = nullptr);

    QComboBox* language() const { return language_; }

private:
    void refresh();

    SettingsContext& context_;
    QComboBox* language_ = nullptr;
};

} // namespace parvane
