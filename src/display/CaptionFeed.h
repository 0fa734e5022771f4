#pragma once

#include "records/Caption.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace parvane {

/// What the caption views read of a live session: the session model offers this read-only
/// face, so the transcript and the desktop panel never reach into the engine. Lives on the
/// main thread; `changed` is emitted after any of the values below changed.
class CaptionFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CaptionFeed() override = default;

    /// The session's confirmed captions, in time order.
    virtual QList<Caption> captions() const = 0;
    /// The provisional caption of each source, at most one per source.
    virtual QMap<CaptionSource, Caption> drafts() const = 0;
    /// The texts of the newest provisional caption ("" when there is none).
    virtual QString original() const = 0;
    virtual QString translation() const = 0;
    /// A run is in progress, from its start until it has fully ended.
    virtual bool busy() const = 0;
    /// The run's audio capture is live.
    virtual bool listening() const = 0;
    /// Paused, or an earlier lesson is loaded and waits to be continued.
    virtual bool paused() const = 0;
    /// A stop was asked for and the last sentence is being finished.
    virtual bool stopRequested() const = 0;
    /// The session status, a catalog key shown through LL.
    virtual QString status() const = 0;
    /// The session's error text ("" when there is none).
    virtual QString error() const = 0;
    /// Captions have come from more than one source in this session.
    virtual bool dualTrack() const = 0;
    /// Set when a session is stopped, cleared when the next recording is prepared.
    virtual bool hideLiveTranscript() const = 0;

signals:
    void changed();
};

} // namespace parvane
