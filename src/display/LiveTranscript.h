#pragma once

#include "display/DisplayOptions.h"
#include "records/Caption.h"

#include <QList>
#include <QMap>
#include <QString>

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

    const QList<Caption>& captions() const { return captions_; }
    const QMap<CaptionSource, Caption>& drafts() const { return drafts_; }

private:
    Lane makeLane(QList<Caption> captions, QList<Caption> drafts) const;

    QList<Caption> captions_;
    QMap<CaptionSource, Caption> drafts_;
    QString direction_;
    TranscriptLanguage language_;
    bool includesText_;
};

} // namespace parvane
