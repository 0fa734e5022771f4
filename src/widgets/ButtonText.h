#pragma once

#include <QString>

namespace parvane {

/// A button label that shows `text` exactly as it stands. A button reads "&" as the mark of a
/// keyboard mnemonic: the sign vanishes, the next letter is underlined and an Alt shortcut is
/// added. Text from outside the interface catalog (a folder's name, a dictionary word, what the
/// user typed) therefore has every "&" doubled before it becomes a button's text.
QString buttonText(const QString& text);

} // namespace parvane
