#pragma once

#include <QString>
#include <vector>

namespace parvane {

/// Reads the tail of an inline Markdown link, `(address "title")` after its "]": the address
/// in angle brackets or bare (balanced parentheses, nested at most 16 deep), then an optional
/// title in double quotes, single quotes or parentheses. The first bare address read indexes
/// the whole text once, so a text of many unclosed tails costs a step per ")", not a scan of
/// the rest of the text per tail. It keeps a reference to the text, which must outlive it.
class MarkdownLinkTail {
public:
    explicit MarkdownLinkTail(const QString& text) : s_(text) {}

    /// Parses the tail at `from`; gives the unescaped address and the position after the
    /// closing parenthesis. False, with both left as they were, when no tail is written there.
    bool read(qsizetype from, QString& address, qsizetype& end);

private:
    void indexAddressStops();

    const QString& s_;
    bool indexed_ = false;
    std::vector<qsizetype> addressStops_;
    std::vector<int> opens_;
};

} // namespace parvane
