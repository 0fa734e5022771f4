#pragma once

#include <QTranslator>

namespace parvane {

/// Qt's own texts (the buttons of message boxes and button boxes, file dialogs, the line
/// edit's context menu…) in the interface language: Qt's translations of the language
/// (Debian's qt6-translations-l10n: qtbase_zh_CN, qtbase_zh_TW, qtbase_en) behind one translator
/// that is installed once and asks for the interface language at every lookup. A language change
/// therefore needs no new translator: the house's one LanguageChange broadcast makes Qt's
/// widgets fetch their texts again. Without the translation files Qt's English texts stay.
/// Lookups may come from any thread.
class QtTranslations final : public QTranslator {
    Q_OBJECT
public:
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

    /// Installs the one translator into the application (main thread, once the application
    /// exists); a second call does nothing.
    static void install();

private:
    struct Loaded;
    Loaded* loaded_;
};

} // namespace parvane
