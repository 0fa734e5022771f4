// The decoding of one source during an on-device run: volatile results become the source's
// provisional caption with a draft translation that follows the speech, final results become
// translated captions for the intake.
#include "engine/CaptionModel.h"
#include "engine/TrackRevision.h"
#include "language/NCEAGlossary.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "workspace/InterfaceText.h"

#include <QPointer>
#include <cmath>

namespace parvane {

namespace {

constexpr double draftDelay = 0.05; // seconds between a volatile result and its draft translation

/// The run's languages on a caption of the on-device engine.
Caption marked(Caption caption, const QString& sourceCode, const QString& targetCode) {
    caption.engine = QStringLiteral("local");
    caption.sourceLanguage = sourceCode;
    caption.targetLanguage = targetCode;
    return caption;
}

/// "英语（英国） → 中文（中国）": the two codes named in the interface language; a code without
/// a name stays as it is.
QString directionLabel(const QString& sourceCode, const QString& targetCode) {
    const QString display = rawValue(currentInterfaceLanguage());
    const auto name = [&](const QString& code) {
        return Locale::displayName(code, display).value_or(code);
    };
    return name(sourceCode) + QString::fromUtf8(" → ") + name(targetCode);
}

} // namespace

/// What one decoding loop shares with its draft-translation task.
struct CaptionModel::DecodeState {
    TrackRevision revision;
    /// The pending draft task's cancellation; the task empties the slot when it ends.
    std::optional<CancellationSource> draftTask;
};

bool CaptionModel::countsAsEnglish(const QString& code) {
    // Likely subtags expand an unknown language ("und", or no code at all) to English; such a
    // code names no language and is not English.
    const QString own = Locale::languageCode(code);
    if (own.isEmpty() || own == QLatin1String("und"))
        return false;
    return Locale::languageCode(Locale::maximalIdentifier(code)) == QLatin1String("en");
}

QCoro::Task<QString> CaptionModel::localTranslate(QString text,
                                                  std::shared_ptr<TranslationSession> session,
                                                  QString sourceCode, CancellationToken cancel) {
    QPointer<CaptionModel> self(this);
    const QString input =
        countsAsEnglish(sourceCode) ? NCEAGlossary::expandForTranslation(text) : text;
    const TranslationOutcome outcome = co_await session->translate(input);
    if (!outcome.error)
        co_return outcome.text;
    if (self && !cancel.isCancelled()) {
        error_ = L("翻译失败：{0}", outcome.error->description());
        emit changed();
    }
    co_return QString();
}

// 0.05 s after a volatile result, translates the newest provisional text, and again as long as
// the speech moved on while it translated.
QCoro::Task<> CaptionModel::draftLocal(std::shared_ptr<DecodeState> state,
                                       std::shared_ptr<TranslationSession> session,
                                       QString sourceCode, QString targetCode, CaptionSource source,
                                       CancellationToken own) {
    QPointer<CaptionModel> self(this);
    while (!own.isCancelled()) {
        co_await sleepSeconds(draftDelay);
        if (!self || own.isCancelled())
            break;
        const std::optional<Caption> current = state->revision.current;
        if (!current || !current->translation.isEmpty())
            break;
        const QString translated =
            co_await localTranslate(current->original, session, sourceCode, own);
        if (!self || own.isCancelled())
            break;
        if (std::optional<Caption> shown = state->revision.publish(translated, *current)) {
            drafts_[source] = marked(*shown, sourceCode, targetCode);
            emit changed();
            refreshDraft();
        }
        const std::optional<Caption>& now = state->revision.current;
        if (now && now->original == current->original)
            break;
    }
    state->draftTask.reset();
}

QCoro::Task<> CaptionModel::decodeLocal(SpeechTrack track, CaptionSource source, Date start,
                                        std::shared_ptr<TranslationSession> session,
                                        QString sourceCode, QString targetCode, QString name,
                                        bool keepHistory, QList<Period> schedule,
                                        CancellationToken cancel) {
    QPointer<CaptionModel> self(this);
    auto state = std::make_shared<DecodeState>();
    const bool english = countsAsEnglish(sourceCode);
    SpeechResults& results = track.analyzer->results();

    const auto showDraft = [&](const Caption& caption) {
        drafts_[source] = caption;
        emit changed();
        refreshDraft();
    };
    const auto accept = [&](const Caption& caption) {
        acceptCaption(marked(caption, sourceCode, targetCode),
                      directionLabel(sourceCode, targetCode), name, keepHistory, schedule);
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
        if (!result) {
            failed = results.failure();
            break;
        }
        QString text = result->text.trimmed();
        if (text.isEmpty())
            continue;
        if (english)
            text = NCEAGlossary::normalize(text);
        const Date time = std::isfinite(result->start) && result->start >= 0
                              ? start.addingSeconds(result->start)
                              : start;
        std::optional<Date> endTime;
        if (std::isfinite(result->end))
            endTime = std::max(start.addingSeconds(result->end), time);

        if (!result->isFinal) {
            const std::optional<Caption> revised =
                state->revision.revise(text, time, endTime, source);
            if (!revised)
                continue;
            if (detected_.insert(source).second)
                emit changed();
            showDraft(marked(*revised, sourceCode, targetCode));
            const std::optional<Caption>& current = state->revision.current;
            if (!state->draftTask && current && current->translation.isEmpty()) {
                state->draftTask.emplace();
                draftLocal(state, session, sourceCode, targetCode, source,
                           state->draftTask->token());
            }
            continue;
        }

        std::optional<Caption> final = state->revision.finalize(text, time, endTime, source);
        if (!final)
            continue;
        cancelDraft();
        if (final->translation.isEmpty()) {
            const auto shown = drafts_.constFind(source);
            if (shown == drafts_.constEnd() || shown->translation.isEmpty())
                showDraft(*final);
            final->translation =
                co_await localTranslate(final->original, session, sourceCode, cancel);
            if (!self)
                co_return;
        }
        if (cancel.isCancelled())
            break;
        accept(*final);
        drafts_.remove(source);
        emit changed();
        refreshDraft();
    }

    if (failed && !cancel.isCancelled()) {
        error_ = label(source) + QString::fromUtf8(" · ") + failed->description();
        emit changed();
    }
    cancelDraft();
    if (const std::optional<Caption> last = state->revision.presentation();
        last && !last->original.isEmpty())
        accept(*last);
    drafts_.remove(source);
    emit changed();
    refreshDraft();
}

} // namespace parvane
