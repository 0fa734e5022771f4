/*
 * Turns a summary into plain text, and into JSON and back. toJson and fromJson have to agree on
 * keys and types, because a mismatch makes fromJson return none. Decoding tests only the shape: a
 * report with a blank title or no sections still decodes, and isComplete is the separate test of
 * its content.
 */
#include "records/SummaryReport.h"

#include "records/RecordJson.h"

#include <QJsonArray>

namespace parvane {

// Each section is first joined with single line ends and then counts as one paragraph: heading "A"
// with points "x" and "y" becomes "A", "• x", "• y" on three adjacent lines.
QString SummaryReport::text() const {
    QStringList paragraphs{title, overview};
    for (const Section& section : sections) {
        QStringList lines{section.heading};
        for (const QString& point : section.points)
            lines.append(QStringLiteral("• ") + point);
        paragraphs.append(lines.join(QLatin1Char('\n')));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Only the title is trimmed, so a heading of one space passes. The overview is not looked at and
// may be empty.
bool SummaryReport::isComplete() const {
    if (title.trimmed().isEmpty() || sections.isEmpty())
        return false;
    for (const Section& section : sections)
        if (section.heading.isEmpty() || section.points.isEmpty())
            return false;
    return true;
}

QJsonObject SummaryReport::toJson() const {
    QJsonArray encodedSections;
    for (const Section& section : sections) {
        QJsonObject encoded;
        encoded.insert(QLatin1String("heading"), section.heading);
        encoded.insert(QLatin1String("points"), QJsonArray::fromStringList(section.points));
        encodedSections.append(encoded);
    }
    QJsonObject object;
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("overview"), overview);
    object.insert(QLatin1String("sections"), encodedSections);
    return object;
}

std::optional<SummaryReport> SummaryReport::fromJson(const QJsonObject& object) {
    RecordJson::Reader reader(object);
    SummaryReport report;
    report.title = reader.string(QLatin1String("title"));
    report.overview = reader.string(QLatin1String("overview"));
    const QJsonArray sections = reader.array(QLatin1String("sections"));
    if (!reader.ok())
        return std::nullopt;
    report.sections.reserve(sections.size());
    for (const QJsonValue& value : sections) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject encoded = value.toObject();
        RecordJson::Reader sectionReader(encoded);
        Section section;
        section.heading = sectionReader.string(QLatin1String("heading"));
        const QJsonArray points = sectionReader.array(QLatin1String("points"));
        if (!sectionReader.ok())
            return std::nullopt;
        auto texts = RecordJson::strings(points);
        if (!texts)
            return std::nullopt;
        section.points = std::move(*texts);
        // Reached only when the whole section decoded; one bad section or point ends the call with
        // none instead of being dropped.
        report.sections.append(std::move(section));
    }
    return report;
}

} // namespace parvane
