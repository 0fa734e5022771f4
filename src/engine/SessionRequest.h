#pragma once

#include "audio/CaptureOptions.h"
#include "platform/CancellationToken.h"
#include "records/Period.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace parvane {

/// What a session was started with, as one value from the page to the caption: the run
/// reads it when it starts and the caption intake files every caption by it.
struct SessionRequest {
    QString source; ///< the speech side's code (the on-device run: the speech locale)
    QString target; ///< the translation side's code
    /// The direction a new lesson is filed under. The on-device run names its lessons by the
    /// display names of its own codes in the interface language of the moment instead.
    QString label;
    QString name;             ///< the lesson name; a name switches the timetable off
    bool keepHistory = true;  ///< whether captions are written into lessons on disk
    QList<Period> schedule;   ///< the timetable that chunks captions into lessons
    QStringList keywords;     ///< the recognizer's first contextual hints (on-device)
    CaptureOptions capture;   ///< the audio sources to open
    CancellationToken cancel; ///< cancelled when the start is withdrawn (on-device)
};

} // namespace parvane
