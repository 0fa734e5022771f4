#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace parvane {

/// Line breaking of one text in one font, asked line by line. Implemented with the platform's
/// text layout by the views; tests may give a fixed-width stand-in.
class CaptionTypesetter {
public:
    virtual ~CaptionTypesetter() = default;
    /// How many UTF-16 code units from `start` fit on one line `width` points wide, breaking
    /// at word boundaries where it can; a line feed ends a line (and belongs to it). May be
    /// below 1 when not even one character fits.
    virtual int suggestLineBreak(int start, double width) = 0;
};

/// A font as the line fitting needs it: its point size and a typesetter for a text.
class CaptionLineMeasurer {
public:
    virtual ~CaptionLineMeasurer() = default;
    virtual double pointSize() const = 0;
    virtual std::unique_ptr<CaptionTypesetter> typesetter(const QString& text) const = 0;
};

/// Fits the newest part of a caption text into a few lines, starting at a natural reading
/// point: after a sentence end if one lies in the kept part, else after a clause mark, else at
/// the start of a whole word. The desktop panel calls it for every text on every redraw, so
/// its cost is bounded whatever the text's length: at most 4096 characters are ever laid out,
/// the start is found by binary search, and each line collection stops after `limit` + 1 lines.
namespace DesktopCaptionLines {

/// The newest lines of `text` in reading order, each trimmed of white space; empty for an
/// empty or blank text, a width that is not a finite positive number, or a limit below 1.
QStringList recent(const QString& text, double width, const CaptionLineMeasurer& font, int limit);

} // namespace DesktopCaptionLines

} // namespace parvane
