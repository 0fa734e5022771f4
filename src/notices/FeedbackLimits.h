#pragma once

#include <QString>

namespace parvane {

/// Text limits of the feedback forms, counted in Unicode code points as the service counts
/// them, so a text the forms accept is never refused by the service for its length.
namespace FeedbackLimits {

inline constexpr qsizetype title = 100;
inline constexpr qsizetype message = 4000;
inline constexpr qsizetype reply = 4000;

/// The number of code points of `text` (a surrogate pair counts once).
qsizetype length(const QString& text);
/// `text` cut after its first `limit` code points; a surrogate pair is never split.
QString truncated(const QString& text, qsizetype limit);
/// Whether `text` holds anything but white space and line breaks.
bool hasContent(const QString& text);

} // namespace FeedbackLimits

} // namespace parvane
