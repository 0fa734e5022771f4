/*
 * Keeps a caption list in time order as single captions arrive, replacing by id first and
 * otherwise inserting by time.
 */
#include "records/CaptionPlacement.h"

#include <algorithm>

namespace parvane::CaptionPlacement {

void place(QList<Caption>& captions, const Caption& caption) {
    for (qsizetype i = captions.size() - 1; i >= 0; --i)
        if (captions.at(i).id == caption.id) {
            captions[i] = caption;
            return;
        }
    insertByTime(captions, caption);
}

void insertByTime(QList<Caption>& captions, const Caption& caption) {
    if (captions.isEmpty() || !(caption.time < captions.constLast().time)) {
        captions.append(caption);
        return;
    }
    // This finds the first strictly later caption: among times 1, 3, 3, 5 a new 3 goes to index 3.
    const auto later =
        std::upper_bound(captions.cbegin(), captions.cend(), caption,
                         [](const Caption& a, const Caption& b) { return a.time < b.time; });
    captions.insert(later - captions.cbegin(), caption);
}

} // namespace parvane::CaptionPlacement
