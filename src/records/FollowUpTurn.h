#pragma once

#include "platform/Date.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace parvane {

/// One web source of an answer; equal over both fields, so it is its own identity in lists.
/// Stored as {"url": the address as text, "title"}.
struct FollowUpCitation {
    /// The address exactly as the service gave it and the file holds it: parsing and
    /// re-encoding would change some ("#" in a fragment, "%41", upper-case schemes) at the
    /// first save, so it is kept as text and parsed only to be opened.
    QString url;
    QString title;

    /// The address to open; the link opener still refuses any that is not a web page.
    QUrl address() const { return QUrl(url, QUrl::StrictMode); }

    QJsonObject toJson() const;
    /// Needs "url" (a valid address) and "title" as texts.
    static std::optional<FollowUpCitation> fromJson(const QJsonObject& object);
    /// Whether the citation, once written, reads back as itself: only such are stored.
    bool readsBack() const;

    bool operator==(const FollowUpCitation&) const = default;
};

/// One answered follow-up question. Stored with the keys "id" (upper-case UUID), "question",
/// "answer", "citations" (all required) and "sentAt" (seconds since 2001, left out when
/// absent); other keys are ignored. A citation that does not read (not an object, no valid
/// address) is left out of the turn alone: the turn and its other citations still read.
struct FollowUpTurn {
    QUuid id;
    QString question;
    QString answer; ///< as received, unformatted
    QList<FollowUpCitation> citations;
    std::optional<Date> sentAt;

    QJsonObject toJson() const;
    static std::optional<FollowUpTurn> fromJson(const QJsonObject& object);

    bool operator==(const FollowUpTurn&) const = default;
};

} // namespace parvane
