#pragma once

#include "display/CaptionFeed.h"
#include "display/LiveTranscriptLanes.h"
#include "display/views/TranscriptColumn.h"
#include "platform/Defaults.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace parvane {

/// The live transcript of a session: one column over all captions, or one column per audio
/// source side by side with the captions that carry no source in a collapsed block below.
/// Redraws when the feed changes or one of the display preferences changes in `store`.
class LiveTranscriptView : public QWidget {
    Q_OBJECT
public:
    LiveTranscriptView(CaptionFeed* feed, Defaults store, QWidget* parent = nullptr);

    /// The session's language-pair label, for the paragraph rules.
    void setDirection(const QString& direction);
    /// One column per source (a session started with the microphone and the computer's sound).
    void setSeparateSources(bool separate);
    void setAccent(const QColor& accent);

    TranscriptColumn* column(int index) const; ///< 0: all or microphone, 1: playback, 2: unknown
    QWidget* unknownBlock() const { return unknownBlock_; }

    /// Rebuilds the lanes from the feed now.
    void refresh();

private:
    ColumnStyle style() const;

    QPointer<CaptionFeed> feed_;
    LiveTranscriptLanes lanes_; // keeps the confirmed part of each lane across draft updates
    Defaults store_;
    QString direction_;
    bool separate_ = false;
    QColor accent_;
    TranscriptColumn* single_;
    QWidget* dual_;
    TranscriptColumn* sources_[2];
    QWidget* unknownBlock_;
    QToolButton* unknownToggle_;
    TranscriptColumn* unknown_;
};

} // namespace parvane
