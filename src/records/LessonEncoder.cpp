#include "records/LessonEncoder.h"

#include "records/JsonWriter.h"

#include <bit>
#include <cstdint>

namespace parvane {
namespace {

bool sameDate(Date a, Date b) {
    return std::bit_cast<std::uint64_t>(a.seconds) == std::bit_cast<std::uint64_t>(b.seconds);
}

// Whether the two captions are written as the same text: every field equal, dates bit for bit
// (0 and -0 are equal as numbers but written differently).
bool sameText(const Caption& a, const Caption& b) {
    return a.id == b.id && sameDate(a.time, b.time) &&
           a.endTime.has_value() == b.endTime.has_value() &&
           (!a.endTime || sameDate(*a.endTime, *b.endTime)) && a.source == b.source &&
           a.original == b.original && a.translation == b.translation && a.engine == b.engine &&
           a.sourceLanguage == b.sourceLanguage && a.targetLanguage == b.targetLanguage;
}

} // namespace

QByteArray LessonEncoder::encode(const Lesson& lesson) {
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.reserve(size_t(lesson.captions.size()));
    const qsizetype earlier = captions_.size();
    qsizetype next = 0; // the earlier caption expected at this place
    JsonWriter writer(text_.size() + 4096);
    lesson.write(writer, [&](JsonWriter& out, qsizetype index) {
        const Caption& caption = lesson.captions[index];
        // One caption removed since: its successor comes here.
        if (next + 1 < earlier && !sameText(caption, captions_[next]) &&
            sameText(caption, captions_[next + 1]))
            ++next;
        qsizetype start = qsizetype(out.text().size());
        if (next < earlier && sameText(caption, captions_[next])) {
            const auto [from, length] = spans_[size_t(next)];
            out.rawValue(std::string_view(text_.constData() + from, size_t(length)));
            ++next;
        } else {
            // A caption revised in place takes the earlier one's place; a new one takes none.
            if (next < earlier && caption.id == captions_[next].id)
                ++next;
            caption.write(out);
        }
        const std::string_view text = out.text();
        if (text[size_t(start)] == ',')
            ++start;
        spans.emplace_back(start, qsizetype(text.size()) - start);
    });
    QByteArray result = writer.take();
    text_ = result;
    captions_ = lesson.captions;
    spans_ = std::move(spans);
    return result;
}

} // namespace parvane
