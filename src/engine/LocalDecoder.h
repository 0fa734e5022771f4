#pragma once

#include "engine/SessionRequest.h"
#include "engine/SpeechFeed.h"
#include "platform/CancellationToken.h"
#include "platform/Date.h"
#include "platform/TranslationService.h"
#include "records/Caption.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace parvane {

class CaptionModel;

/// The decoding of one source during an on-device run: volatile results become the source's
/// provisional caption (the model's draft) with a draft translation that follows the speech,
/// final results become translated captions for the model's caption intake.
///
/// Held by shared ownership: each of its tasks keeps it while it runs. Main thread only; every
/// task checks that the model still exists after each wait.
class LocalDecoder : public std::enable_shared_from_this<LocalDecoder> {
public:
    /// `request` is the run's (its source and target codes, label, name and timetable);
    /// `session` translates every sentence.
    LocalDecoder(CaptionModel& model, std::shared_ptr<TranslationSession> session,
                 SessionRequest request);

    /// Reads `track`'s results until they end or `cancel` is cancelled; its times count from
    /// `start`. The last provisional text is filed as a caption at the end.
    QCoro::Task<> decode(SpeechTrack track, CaptionSource source, Date start,
                         CancellationToken cancel);

    /// "英语（英国） → 中文（中国）": the two codes named in the interface language; a code
    /// without a name stays as it is.
    static QString directionLabel(const QString& sourceCode, const QString& targetCode);

private:
    struct DecodeState;
    QCoro::Task<> draft(std::shared_ptr<DecodeState> state, CaptionSource source,
                        CancellationToken own);
    QCoro::Task<QString> translate(QString text, CancellationToken cancel);
    Caption marked(Caption caption) const;

    CaptionModel& model_;
    std::shared_ptr<TranslationSession> session_;
    SessionRequest request_;
};

} // namespace parvane
