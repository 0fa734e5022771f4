/*
 * Stores what a test hands in and tells listeners about it. A setter writes its fields first and
 * emits `changed` last, so a slot connected directly already reads the new values through the
 * getters. Drafts and the provisional text are kept apart, and `setDraft` is the one call that
 * writes both.
 */
#include "support/ScriptedCaptionFeed.h"

namespace parvane::support {

void ScriptedCaptionFeed::setCaptions(QList<Caption> captions) {
    captions_ = std::move(captions);
    emit changed();
}

void ScriptedCaptionFeed::appendCaption(const Caption& caption) {
    captions_.append(caption);
    emit changed();
}

void ScriptedCaptionFeed::setDrafts(QMap<CaptionSource, Caption> drafts) {
    drafts_ = std::move(drafts);
    emit changed();
}

// Also copies the draft's text into the provisional pair, whatever its source: a draft for one
// source and then for another leaves two drafts, but only the second one's text in `original()`
// and `translation()`.
void ScriptedCaptionFeed::setDraft(CaptionSource source, const Caption& draft) {
    drafts_.insert(source, draft);
    original_ = draft.original;
    translation_ = draft.translation;
    emit changed();
}

// The provisional text stays as `setDraft` left it; clear it with `setProvisional` if the test
// needs it gone.
void ScriptedCaptionFeed::clearDraft(CaptionSource source) {
    drafts_.remove(source);
    emit changed();
}

void ScriptedCaptionFeed::setProvisional(const QString& original, const QString& translation) {
    original_ = original;
    translation_ = translation;
    emit changed();
}

void ScriptedCaptionFeed::setListening(bool listening) {
    listening_ = listening;
    emit changed();
}

void ScriptedCaptionFeed::setBusy(bool busy) {
    busy_ = busy;
    emit changed();
}

void ScriptedCaptionFeed::setPaused(bool paused) {
    paused_ = paused;
    emit changed();
}

void ScriptedCaptionFeed::setStatus(const QString& status) {
    status_ = status;
    emit changed();
}

void ScriptedCaptionFeed::setError(const QString& error) {
    error_ = error;
    emit changed();
}

void ScriptedCaptionFeed::setDualTrack(bool dual) {
    dualTrack_ = dual;
    emit changed();
}

void ScriptedCaptionFeed::setHideLiveTranscript(bool hide) {
    hideLiveTranscript_ = hide;
    emit changed();
}

Caption ScriptedCaptionFeed::caption(const QString& original, const QString& translation,
                                     double seconds, std::optional<CaptionSource> source) {
    Caption c;
    c.id = QUuid::createUuid();
    c.time = Date{seconds};
    c.original = original;
    c.translation = translation;
    c.source = source;
    return c;
}

} // namespace parvane::support
