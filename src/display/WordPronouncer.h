#pragma once

#include "platform/SynthesisReader.h"

#include <QObject>
#include <QString>
#include <memory>

namespace parvane {

/// Reads English words aloud for the words page in a chosen variety ("en-GB" or "en-US"),
/// through the program's speech synthesizer and the voice chosen for that language, at
/// `speakingRate`. A new request cuts off the one being spoken; requests are not queued. A
/// missing voice of exactly that variety is reported in `error`, and whatever is being spoken
/// goes on. Main thread.
class WordPronouncer : public QObject {
    Q_OBJECT
public:
    /// Words are spoken a little slower than normal speech, so each sound can be heard.
    static constexpr double speakingRate = 0.42;

    /// `reader` none: a synthesizer of its own, on its own playback stream.
    explicit WordPronouncer(std::shared_ptr<SynthesisReader> reader = nullptr,
                            QObject* parent = nullptr);

    /// Speaks `text` with the voice of `locale`, or sets `error` when there is none.
    void play(const QString& text, const QString& locale);
    /// Empty when the last request was spoken.
    const QString& error() const { return error_; }

signals:
    void errorChanged();

private:
    void setError(const QString& error);

    std::shared_ptr<SynthesisReader> player_;
    QString error_;
};

} // namespace parvane
