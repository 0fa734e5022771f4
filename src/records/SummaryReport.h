#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace parvane {

/// The structured result of an AI summary: a title, an overview paragraph and headed sections
/// of bullet points. Stored and received in one JSON form: {"title", "overview", "sections":
/// [{"heading", "points": [...]}]}.
struct SummaryReport {
    struct Section {
        QString heading;
        QStringList points;

        bool operator==(const Section&) const = default;
    };

    QString title;
    QString overview;
    QList<Section> sections;

    /// The plain-text form: title, overview, then each section as its heading followed by
    /// "• point" lines; paragraphs joined by a blank line, nothing trimmed.
    QString text() const;

    /// Whether the service's report is usable: a title that is not blank after trimming, at
    /// least one section, and in every section a heading of at least one character and at
    /// least one point.
    bool isComplete() const;

    QJsonObject toJson() const;
    /// All five keys are required with their types; other keys are ignored.
    static std::optional<SummaryReport> fromJson(const QJsonObject& object);

    bool operator==(const SummaryReport&) const = default;
};

} // namespace parvane
