#pragma once

#include <QList>
#include <QString>

namespace parvane {

/// Text with inline styles, as the core produces it for views to draw: a list of runs, each a
/// piece of plain text with its styles. The text of a run is always plain: nothing in it is
/// markup, so a view sets it as plain text (never as rich text) in the run's format. Links
/// carry only http and https addresses.
struct StyledText {
    enum Style : unsigned {
        plain = 0,
        bold = 1u << 0,
        italic = 1u << 1,
        code = 1u << 2,
        strikethrough = 1u << 3,
    };

    struct Run {
        QString text;
        unsigned styles = plain;
        QString link; ///< an http or https address, or empty

        bool has(Style style) const { return (styles & style) != 0; }
        bool operator==(const Run&) const = default;
    };

    QList<Run> runs;

    /// Unstyled text in one run (no run at all for "").
    static StyledText plainText(const QString& text);

    /// Adds a run, joining it to the last one when both have the same styles and link; empty
    /// texts are dropped.
    void append(const QString& text, unsigned styles = plain, const QString& link = {});

    /// The runs' texts joined.
    QString text() const;
    bool isEmpty() const { return runs.isEmpty(); }

    bool operator==(const StyledText&) const = default;
};

} // namespace parvane

// A run is moved as its bytes when a list of runs grows (QString is relocatable).
Q_DECLARE_TYPEINFO(parvane::StyledText::Run, Q_RELOCATABLE_TYPE);
