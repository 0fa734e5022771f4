#pragma once

#include <QByteArray>
#include <cstdint>

namespace parvane {

/// How one sample is stored.
enum class SampleFormat { float32, int16 };

/// The format of a stream of samples: interleaved frames of `channels` samples at `sampleRate`.
/// Stands for the platform's PCM format description; every capture route converts into the
/// format its consumer asks for (see AudioTap).
struct AudioFormat {
    SampleFormat sampleFormat = SampleFormat::float32;
    double sampleRate = 0;
    int channels = 0;

    /// 32-bit float, 16,000 Hz, mono: the format of the echo path.
    static AudioFormat echo() { return {SampleFormat::float32, 16000, 1}; }

    int bytesPerSample() const { return sampleFormat == SampleFormat::float32 ? 4 : 2; }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    /// A positive rate and at least one channel.
    bool isValid() const { return sampleRate > 0 && channels > 0; }

    bool operator==(const AudioFormat&) const = default;
};

/// One block of audio in one format. The samples are implicitly shared, so handing a buffer to
/// another thread copies no samples; a buffer is never changed after it was handed on.
class AudioBuffer {
public:
    AudioBuffer() = default;
    /// A zero-filled buffer of `frames` frames.
    AudioBuffer(AudioFormat format, qsizetype frames);
    /// A buffer of `samples.size() / channels` frames of float samples.
    static AudioBuffer fromFloats(AudioFormat format, const float* samples, qsizetype frames);

    const AudioFormat& format() const { return format_; }
    qsizetype frameLength() const { return frames_; }
    bool isEmpty() const { return frames_ == 0; }
    /// Interleaved samples; only for the matching sample format.
    const float* floatData() const { return reinterpret_cast<const float*>(data_.constData()); }
    float* floatData() { return reinterpret_cast<float*>(data_.data()); }
    const int16_t* int16Data() const { return reinterpret_cast<const int16_t*>(data_.constData()); }
    int16_t* int16Data() { return reinterpret_cast<int16_t*>(data_.data()); }
    /// The raw bytes (for a consumer that sends 16-bit PCM as it stands).
    const QByteArray& bytes() const { return data_; }

    /// Shortens the buffer to `frames` (never lengthens it).
    void setFrameLength(qsizetype frames);

private:
    AudioFormat format_;
    qsizetype frames_ = 0;
    QByteArray data_;
};

} // namespace parvane
