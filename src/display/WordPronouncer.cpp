/*
 * Gives a request to speak a word its voice, and turns the request down before touching playback
 * when no voice matches the locale exactly.
 */
#include "display/WordPronouncer.h"

#include "display/LocalVoices.h"
#include "platform/SynthesisEngine.h"
#include "workspace/InterfaceText.h"

namespace parvane {

WordPronouncer::WordPronouncer(std::shared_ptr<SynthesisReader> reader, QObject* parent)
    : QObject(parent),
      player_(reader ? std::move(reader) : std::make_shared<SynthesisEngine>(L("单词发音"))) {}

void WordPronouncer::play(const QString& text, const QString& locale) {
    const std::optional<SynthesisVoice> voice = LocalVoices::select(locale);
    // Another variety of the language is refused: the user asked for this accent.
    if (!voice || voice->language != locale) {
        setError(L("请先安装此地区的 espeak-ng 语音。"));
        return;
    }
    setError(QString());
    // The stop sits below the voice check, since moving it up would silence the current word even
    // for a refused request.
    player_->stopSpeaking();
    player_->speak(SynthesisUtterance{text, voice, speakingRate});
}

void WordPronouncer::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

} // namespace parvane
