#pragma once

#include "records/Caption.h"
#include "workspace/DisplayOptions.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace parvane {

/// The live transcript grouped into lanes: one over everything, one per audio source and one
/// for old captions that carry no source. Built from the session model on every redraw; when
/// `includesText` is set each lane also carries its paragraph text, the provisional texts
/// following the confirmed sentences unmarked.
class LiveTranscript {
public:
    struct Lane {
        QList<Caption> captions; ///< the lane's confirmed captions
        QList<Caption> drafts;   ///< its provisional captions, shown after the confirmed ones
        QString text;            ///< paragraph text; empty unless `includesText`
        /// The paragraph of the confirmed captions alone, which `text` continues with the
        /// drafts; empty unless `includesText`.
        QString settledText;
    };

    /// What a lane's text takes from its confirmed captions. It stays valid while those
    /// captions, the direction, the side shown and `includesText` stay the same, so a view can
    /// keep it across draft updates instead of rejoining the whole transcript each time.
    struct Settled {
        QList<Caption> captions;
        QString text;                   ///< their paragraph, without drafts
        QString code;                   ///< the code that paragraph was joined with
        std::optional<QString> ownCode; ///< the first code of the shown side among them
    };

    LiveTranscript(QList<Caption> captions, QMap<CaptionSource, Caption> drafts, QString direction,
                   TranscriptLanguage language, bool includesText);

    /// Every caption in the given order, then every draft by time.
    Lane all() const;
    /// The captions without a source, in the given order; never a draft.
    Lane unknown() const;
    /// The captions of one source, in the given order, with that source's draft.
    Lane lane(CaptionSource source) const;
    /// The full text split into blocks by source (microphone, playback, then the captions
    /// without a source), each block its label, a line break and the lane's text; blocks
    /// without text are left out and the rest separated by a blank line.
    QString separatedText() const;

    /// The confirmed part of a lane made of `captions`.
    Settled settle(QList<Caption> captions) const;
    /// The lane of a confirmed part and drafts; the same as building it from the captions.
    Lane lane(const Settled& settled, QList<Caption> drafts) const;
    /// The confirmed captions of a source's lane; with no source, those of `unknown`.
    QList<Caption> captionsOf(std::optional<CaptionSource> source) const;
    /// The drafts of `all`: every draft by time.
    QList<Caption> allDrafts() const;
    /// The drafts of a source's lane: that source's draft, if any.
    QList<Caption> draftsOf(CaptionSource source) const;

    const QList<Caption>& captions() const { return captions_; }
    const QMap<CaptionSource, Caption>& drafts() const { return drafts_; }
    const QString& direction() const { return direction_; }
    TranscriptLanguage language() const { return language_; }
    bool includesText() const { return includesText_; }

private:
    Lane makeLane(QList<Caption> captions, QList<Caption> drafts) const;

    QList<Caption> captions_;
    QMap<CaptionSource, Caption> drafts_;
    QString direction_;
    TranscriptLanguage language_;
    bool includesText_;
};

} // namespace parvane
