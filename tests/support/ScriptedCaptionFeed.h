/*
 * Answers for a caption session from plain fields: the overrides return them as they stand, and
 * the test replaces them through the setters. The setters check no value against another, so
 * paused without listening, or an error beside an ordinary status, can be set up directly.
 */
#pragma once

#include "display/CaptionFeed.h"

namespace parvane::support {

/// A caption feed whose session state the test sets directly; every setter emits `changed`
/// (also when nothing changed, so a test can provoke a redraw).
class ScriptedCaptionFeed final : public CaptionFeed {
    Q_OBJECT
public:
    using CaptionFeed::CaptionFeed;

    // The containers come back by value. Qt shares their data until one side changes, so a list
    // the caller keeps is not altered by a later setter.
    QList<Caption> captions() const override { return captions_; }
    QMap<CaptionSource, Caption> drafts() const override { return drafts_; }
    QString original() const override { return original_; }
    QString translation() const override { return translation_; }
    bool busy() const override { return busy_; }
    bool listening() const override { return listening_; }
    bool paused() const override { return paused_; }
    bool stopRequested() const override { return stopRequested_; }
    QString status() const override { return status_; }
    QString error() const override { return error_; }
    bool dualTrack() const override { return dualTrack_; }
    bool hideLiveTranscript() const override { return hideLiveTranscript_; }

    void setCaptions(QList<Caption> captions);
    void appendCaption(const Caption& caption);
    void setDrafts(QMap<CaptionSource, Caption> drafts);
    void setDraft(CaptionSource source, const Caption& draft);
    void clearDraft(CaptionSource source);
    // Leaves the drafts alone, unlike `setDraft`, which writes both.
    void setProvisional(const QString& original, const QString& translation);
    void setListening(bool listening);
    void setBusy(bool busy);
    void setPaused(bool paused);
    void setStatus(const QString& status);
    void setError(const QString& error);
    void setDualTrack(bool dual);
    void setHideLiveTranscript(bool hide);

    /// A caption with a fresh id at `seconds` after the reference date.
    static Caption caption(const QString& original, const QString& translation, double seconds,
                           std::optional<CaptionSource> source = std::nullopt);

private:
    // Kept in the order given: `appendCaption` adds at the end, with no sorting by time and no
    // check for a repeated id.
    QList<Caption> captions_;
    // At most one draft per source; a second `setDraft` for the same source replaces the first.
    QMap<CaptionSource, Caption> drafts_;
    QString original_;
    QString translation_;
    bool busy_ = false;
    bool listening_ = false;
    bool paused_ = false;
    bool stopRequested_ = false;
    // A fresh feed starts with this text and an empty error, so a test of a blank status has to
    // set one.
    QString status_ = QStringLiteral("准备就绪");
    QString error_;
    bool dualTrack_ = false;
    bool hideLiveTranscript_ = false;
};

} // namespace parvane::support
