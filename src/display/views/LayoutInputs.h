#pragma once

#include <QFont>
#include <QStringView>
#include <QTextOption>

namespace parvane::LayoutInputs {

/// How many leading characters two texts share: what a text layout keeps when its text grows
/// or changes at the end, as captions do.
qsizetype commonPrefix(QStringView a, QStringView b);

/// Whether a layout made in `a` holds for `b`: the same font, with the same properties set.
bool sameFont(const QFont& a, const QFont& b);

/// Whether a layout made with `a` holds for `b`: the same direction, alignment, wrapping and
/// flags (the tab stops are not used here).
bool sameTextOption(const QTextOption& a, const QTextOption& b);

} // namespace parvane::LayoutInputs
