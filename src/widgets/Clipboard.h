#pragma once

#include <QString>
#include <memory>

namespace parvane {

/// The desktop's clipboard, written as plain text, behind a small interface so that tests can
/// read what was copied. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// Clears the clipboard, then puts `text` on it as plain text.
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;

    /// The clipboard in use: the installed one, else the desktop's.
    static std::shared_ptr<Clipboard> current();
    /// Replaces the clipboard (tests); none brings the desktop's back.
    static void install(std::shared_ptr<Clipboard> clipboard);
};

/// The desktop's clipboard through QClipboard.
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

} // namespace parvane
