/*
 * Turns one source's speech results into captions and their translations. The decode loop takes
 * results in order: volatile ones pass through the shared TrackRevision and become the model's
 * draft for that source, final ones are translated and handed to acceptCaption. Beside each loop
 * runs at most one draft task, which fills in a translation while the sentence still grows. Loop
 * and draft share one DecodeState, and both call translate. The model can be destroyed during any
 * co_await, so each coroutine tests its QPointer before it touches the model again.
 */
#include "engine/LocalDecoder.h"

#include "engine/CaptionModel.h"
#include "engine/PlatformFailureText.h"
#include "engine/TrackRevision.h"
#include "language/LanguageCatalog.h"
#include "language/NCEAGlossary.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "workspace/InterfaceText.h"

#include <QPointer>
#include <cmath>

namespace parvane {

namespace {

constexpr double draftDelay = 0.05; // seconds between a volatile result and its draft translation

} // namespace

/// What one decoding loop shares with its draft-translation task.
struct LocalDecoder::DecodeState {
    // The draft task writes its translation through this same revision, so the loop sees it when
    // the next result arrives.
    TrackRevision revision;
    /// The pending draft task's cancellation; the task empties the slot when it ends.
    std::optional<CancellationSource> draftTask;
};

LocalDecoder::LocalDecoder(CaptionModel& model, std::shared_ptr<TranslationSession> session,
                           SessionRequest request)
    : model_(model), session_(std::move(session)), request_(std::move(request)) {}

QString LocalDecoder::directionLabel(const QString& sourceCode, const QString& targetCode) {
    return LanguageCatalog::localeName(sourceCode) + QString::fromUtf8(" → ") +
           LanguageCatalog::localeName(targetCode);
}

/// The run's languages on a caption of the on-device engine.
Caption LocalDecoder::marked(Caption caption) const {
    caption.engine = QStringLiteral("local");
    caption.sourceLanguage = request_.source;
    caption.targetLanguage = request_.target;
    return caption;
}

QCoro::Task<QString> LocalDecoder::translate(QString text, CancellationToken cancel) {
    // The coroutine frame holds its own reference, so session_ and request_ outlive the wait even
    // when the caller lets go. The object must already be owned by a shared_ptr, or this call
    // throws.
    const std::shared_ptr<LocalDecoder> keep = shared_from_this();
    QPointer<CaptionModel> self(&model_);
    // Only the text sent for translation is expanded; the caption keeps its original wording.
    const QString input = CaptionModel::countsAsEnglish(request_.source)
                              ? NCEAGlossary::expandForTranslation(text)
                              : text;
    QCoro::Task<TranslationOutcome> translating = session_->translate(input);
    const TranslationOutcome outcome = co_await std::move(translating);
    if (!outcome.error)
        co_return outcome.text;
    // A failure comes back as an empty string, the same as no translation. It is reported only
    // while the request is still wanted, so a draft cancelled by a final result shows no error.
    if (self && !cancel.isCancelled()) {
        self->error_ = L("翻译失败：{0}", failureText(*outcome.error));
        emit self->changed();
    }
    co_return QString();
}

// 0.05 s after a volatile result, translates the newest provisional text, and again as long as
// the speech moved on while it translated.
QCoro::Task<> LocalDecoder::draft(std::shared_ptr<DecodeState> state, CaptionSource source,
                                  CancellationToken own) {
    const std::shared_ptr<LocalDecoder> keep = shared_from_this();
    QPointer<CaptionModel> self(&model_);
    while (!own.isCancelled()) {
        co_await sleepSeconds(draftDelay);
        if (!self || own.isCancelled())
            break;
        // A copy, because the decode loop can replace the current caption during the translation
        // below, and the result has to be matched with the text it was made from.
        const std::optional<Caption> current = state->revision.current;
        if (!current || !current->translation.isEmpty())
            break;
        const QString text = current->original;
        QCoro::Task<QString> translating = translate(text, own);
        const QString translated = co_await std::move(translating);
        if (!self || own.isCancelled())
            break;
        if (std::optional<Caption> shown = state->revision.publish(translated, *current)) {
            self->drafts_[source] = marked(*shown);
            emit self->changed();
            self->refreshDraft();
        }
        // If "good" was translated and the caption now reads "good morning", the texts differ and
        // another pass follows. Equal texts, or no caption at all, end the task.
        const std::optional<Caption>& now = state->revision.current;
        if (now && now->original == current->original)
            break;
    }
    // Until this line a cancelled draft still holds the slot, which keeps the loop from starting a
    // second one beside it.
    state->draftTask.reset();
}

QCoro::Task<> LocalDecoder::decode(SpeechTrack track, CaptionSource source, Date start,
                                   CancellationToken cancel) {
    const std::shared_ptr<LocalDecoder> keep = shared_from_this();
    QPointer<CaptionModel> self(&model_);
    CaptionModel& model = model_;
    // Shared, since a cancelled draft task can still be asleep when this loop has returned.
    auto state = std::make_shared<DecodeState>();
    const bool english = CaptionModel::countsAsEnglish(request_.source);
    SpeechResults& results = track.analyzer->results();

    const auto showDraft = [&](const Caption& caption) {
        model.drafts_[source] = caption;
        emit model.changed();
        model.refreshDraft();
    };
    // A lesson is named by the run's codes in the interface language of the moment.
    const auto accept = [&](const Caption& caption) {
        SessionRequest filing = request_;
        filing.label = directionLabel(request_.source, request_.target);
        model.acceptCaption(marked(caption), filing);
    };

    const auto cancelDraft = [&] {
        if (state->draftTask)
            state->draftTask->cancel();
    };

    std::optional<SpeechError> failed;
    while (true) {
        const std::optional<SpeechResult> result = co_await results.next();
        if (!self)
            co_return;
        // No result means the stream is over; failure() then tells an error from a plain end.
        if (!result) {
            failed = results.failure();
            break;
        }
        QString text = result->text.trimmed();
        if (text.isEmpty())
            continue;
        if (english)
            text = NCEAGlossary::normalize(text);
        // Result times are offsets in seconds. With a start of 10:00:00, an offset of 2.5 gives
        // 10:00:02.5, while a negative or non-finite one falls back to 10:00:00.
        const Date time = std::isfinite(result->start) && result->start >= 0
                              ? start.addingSeconds(result->start)
                              : start;
        std::optional<Date> endTime;
        // The end is never earlier than the beginning: offsets of 4.0 and 3.2 give an end at 4.0.
        // A non-finite end stays absent.
        if (std::isfinite(result->end))
            endTime = std::max(start.addingSeconds(result->end), time);

        if (!result->isFinal) {
            const std::optional<Caption> revised =
                state->revision.revise(text, time, endTime, source);
            if (!revised)
                continue;
            if (model.intake_.detect(source))
                emit model.changed();
            showDraft(marked(*revised));
            const std::optional<Caption>& current = state->revision.current;
            if (!state->draftTask && current && current->translation.isEmpty()) {
                // The slot is filled first because a QCoro task starts running at the call and
                // empties the slot itself. The returned task is dropped; the coroutine continues
                // alone and is ended through its token.
                state->draftTask.emplace();
                draft(state, source, state->draftTask->token());
            }
            continue;
        }

        std::optional<Caption> final = state->revision.finalize(text, time, endTime, source);
        if (!final)
            continue;
        // Cancelled before the wait below, so that a late draft cannot overwrite what is shown for
        // this source.
        cancelDraft();
        if (final->translation.isEmpty()) {
            // A draft that already has a translation stays on show until the final one arrives;
            // replacing it now would make the translation vanish for a moment.
            const auto shown = model.drafts_.constFind(source);
            if (shown == model.drafts_.constEnd() || shown->translation.isEmpty())
                showDraft(*final);
            const QString original = final->original;
            // This uses the run's token, so the draft cancellation above does not silence its
            // errors.
            QCoro::Task<QString> translating = translate(original, cancel);
            final->translation = co_await std::move(translating);
            if (!self)
                co_return;
        }
        if (cancel.isCancelled())
            break;
        // The caption is filed before its draft goes, so the signal below finds the text in one
        // place or the other.
        accept(*final);
        model.drafts_.remove(source);
        emit model.changed();
        model.refreshDraft();
    }

    if (failed && !cancel.isCancelled()) {
        model.error_ = label(source) + QString::fromUtf8(" · ") + failureText(*failed);
        emit model.changed();
    }
    cancelDraft();
    // Speech left without a final result is filed too, even after a cancel, with whatever
    // translation it has by now; no new request is made.
    if (const std::optional<Caption> last = state->revision.presentation();
        last && !last->original.isEmpty())
        accept(*last);
    model.drafts_.remove(source);
    emit model.changed();
    model.refreshDraft();
}

} // namespace parvane
