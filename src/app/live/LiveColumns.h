#pragma once

#include "display/LiveTranscript.h"
#include "display/views/TranscriptColumn.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;

namespace parvane {

/// How a live column draws its rows, from the window's preferences and mode.
struct LiveColumnStyle {
    ColumnStyle column;
    bool focus = false; ///< translations only, large (the focus mode)
    bool operator==(const LiveColumnStyle&) const = default;
};

/// One scrolling column over one lane of the live transcript: in the bubble layout a row per
/// caption (the engine's tag above its bubbles, or only the translation in focus mode), in the
/// full-text layout the lane's paragraph.
class LiveColumn : public QWidget {
    Q_OBJECT
public:
    explicit LiveColumn(QWidget* parent = nullptr);
    ~LiveColumn() override;

    void setLane(const LiveTranscript::Lane& lane, const LiveColumnStyle& style);
    TranscriptViewport* viewport() const { return viewport_; }
    /// The number of rows the column shows (the waiting text and the full text count as one).
    int rowCount() const;

private:
    class Rows;
    TranscriptViewport* viewport_;
    std::unique_ptr<Rows> rows_;
};

/// The transcript text of a lane or a lesson as one selectable block; an empty text shows
/// that the record has no text in the chosen language. Right-to-left text is laid out and
/// aligned right to left.
QWidget* fullTranscript(const QString& text, CaptionTypeface typeface, double captionSize,
                        QWidget* parent);

/// The small capsule that marks a caption of the professional ("professional") or the
/// on-device ("local") engine; nullptr for any other engine value.
QWidget* engineTag(const QString& engine, QWidget* parent);

/// The live transcript area's columns: one over all captions, or one per audio source side by
/// side (microphone, then the computer's sound) with the captions that carry no source in a
/// collapsed block below.
class LiveColumns : public QWidget {
    Q_OBJECT
public:
    explicit LiveColumns(QWidget* parent = nullptr);

    void show(const LiveTranscript& transcript, bool dual, const LiveColumnStyle& style);
    /// A new session: fresh columns, scrolled to their start.
    void reset();

    bool dual() const { return dual_; }
    LiveColumn* single() const { return single_; }
    LiveColumn* source(int index) const { return sources_[index]; }
    LiveColumn* unknown() const { return unknown_; }
    QWidget* unknownBlock() const { return unknownBlock_; }
    QToolButton* unknownToggle() const { return unknownToggle_; }

private:
    void build();

    bool dual_ = false;
    QWidget* singleBlock_ = nullptr;
    LiveColumn* single_ = nullptr;
    QWidget* dualBlock_ = nullptr;
    LiveColumn* sources_[2] = {nullptr, nullptr};
    QWidget* unknownBlock_ = nullptr;
    QToolButton* unknownToggle_ = nullptr;
    LiveColumn* unknown_ = nullptr;
};

/// The fill of the page's rounded panels (the transcript, the mode row): a faint tint of the
/// text colour.
QColor panelFill(const QPalette& palette);

/// A widget drawn on a rounded panel of `panelFill` with the given corner radius.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(double radius, QWidget* parent = nullptr)
        : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
};

} // namespace parvane
