#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace parvane {

/// The process-wide catalogue of the languages the on-device engine can offer: speech input
/// languages (`options`, speech codes such as "en-US") and translation languages (`targets`,
/// maximal identifiers such as "es-Latn-ES"). Lives on the main thread; both lists are empty
/// until the first `load()`.
class LocalLanguageStore : public QObject {
    Q_OBJECT
public:
    struct Option {
        QString code;
        QString label;
        const QString& id() const { return code; }
        bool operator==(const Option&) const = default;
    };

    static LocalLanguageStore& shared();

    const std::vector<Option>& options() const { return options_; }
    const std::vector<Option>& targets() const { return targets_; }

    /// The language key of a code: the language and script subtags of its maximal identifier
    /// ("en-Latn" for "en", "en-GB" and "en-US"; "zh-Hans" for "zh-Hans-CN"; "zh-Hant" for
    /// "zh-TW"). Two codes name the same language exactly when their keys are equal.
    static QString key(const QString& code);
    /// Whether a code names English: the language subtag of its maximal identifier is "en".
    static bool isEnglish(const QString& code);

    /// Reads the speech locales and the translation languages and replaces `targets`, then
    /// `options`, with names in the interface language sorted as a file manager would.
    QCoro::Task<> load();

    /// The best of `options` for a code, or none.
    std::optional<QString> speechCode(const QString& code) const;
    /// The best of `targets` for a code, or none.
    std::optional<QString> translationCode(const QString& code) const;

    /// Replaces the lists (tests, and `load` itself); notifies only when they change.
    void setLists(std::vector<Option> targets, std::vector<Option> options);

signals:
    void targetsChanged();
    void optionsChanged();

private:
    std::vector<Option> options_;
    std::vector<Option> targets_;
};

} // namespace parvane
