#pragma once

#include "records/Caption.h"

#include <QList>
#include <QString>
#include <optional>

namespace parvane {

/// One row of the desktop caption panel: a caption shown with its translation above its
/// original.
struct DesktopCaptionRow {
    QString id; ///< the caption's UUID in upper case
    QString original;
    QString translation;
    /// Set only when the session has captions from more than one source.
    std::optional<CaptionSource> source;

    /// The translation, or "翻译中…" in the interface language while there is none.
    QString primary() const;
    const QString& secondary() const { return original; }

    /// The rows to show, oldest first: the newest final captions (two or three by `limit`:
    /// three when it is 3 or more) merged by time with the live drafts. A final caption that
    /// is also still a draft is shown once, as the draft. When every draft is blank but the
    /// model's provisional texts are not, those texts form one synthetic live row.
    static QList<DesktopCaptionRow> latest(const QList<Caption>& from, const QString& original,
                                           const QString& translation, qint64 limit, bool dual,
                                           const QList<Caption>& drafts);

    /// The id of the synthetic row made from the provisional texts.
    static const QString& provisionalId();

    bool operator==(const DesktopCaptionRow&) const = default;
};

} // namespace parvane
