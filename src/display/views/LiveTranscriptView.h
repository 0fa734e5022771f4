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

class RoundedPanel;

/// The live transcript of a session: one column over all captions, or one column per audio
/// source side by side with the captions that carry no source in a collapsed block below.
/// Redraws when the feed changes or one of the display preferences changes in `store`. The
/// lanes are built through `LiveTranscriptLanes` and each column is told its first changed
/// row, so a draft update costs the drafts, not the whole transcript.
class LiveTranscriptView : public QWidget {
    Q_OBJECT
public:
    /// What the view takes from its host besides the feed and the stored preferences.
    struct Options {
        QString direction;            ///< the session's language-pair label, for the paragraphs
        bool separateSources = false; ///< one column per source
        QColor accent;                ///< bubble accent; the palette's highlight when invalid
        bool focus = false;           ///< translations only, large (the focus mode)
        bool engineTags = false;      ///< the engine's tag above each bubble
        /// The single column and the two-column block lie on rounded panels of `panelFill`,
        /// the columns without frames of their own.
        bool panels = false;
        bool operator==(const Options&) const = default;
    };

    LiveTranscriptView(CaptionFeed* feed, Defaults store, QWidget* parent = nullptr);

    /// Takes all options at once and redraws when any of them changed.
    void setOptions(const Options& options);
    const Options& options() const { return options_; }
    void setDirection(const QString& direction);
    /// One column per source (a session started with the microphone and the computer's sound).
    void setSeparateSources(bool separate);
    void setAccent(const QColor& accent);

    TranscriptColumn* column(int index) const; ///< 0: all or microphone, 1: playback, 2: unknown
    QWidget* unknownBlock() const { return unknownBlock_; }
    QToolButton* unknownToggle() const { return unknownToggle_; }

    /// Rebuilds the lanes from the feed now.
    void refresh();
    /// Reads every text again in the interface language of the moment.
    void relabel();

protected:
    void changeEvent(QEvent* event) override;

private:
    ColumnStyle style() const;
    void applyPanels();
    void drawHeaderIcons();

    QPointer<CaptionFeed> feed_;
    LiveTranscriptLanes lanes_; // keeps the confirmed part of each lane across draft updates
    Defaults store_;
    Options options_;
    RoundedPanel* singleBlock_;
    TranscriptColumn* single_;
    RoundedPanel* dual_;
    TranscriptColumn* sources_[2];
    QLabel* headerIcons_[2];
    QLabel* headerTexts_[2];
    QWidget* unknownBlock_;
    QToolButton* unknownToggle_;
    TranscriptColumn* unknown_;
};

} // namespace parvane
