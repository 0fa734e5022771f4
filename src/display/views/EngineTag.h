#pragma once

#include <QLabel>
#include <QString>

namespace parvane {

/// The text of the tag that marks a caption of the professional ("professional") or the
/// on-device ("local") engine, in the interface language of the moment; empty for any other
/// engine value.
QString engineTagText(const QString& engine);

/// The small capsule that marks a caption's engine, drawn in the secondary text colour on a
/// faint tint of it.
class EngineTag final : public QLabel {
    Q_OBJECT
public:
    EngineTag(const QString& engine, QWidget* parent);

    /// Shows the tag of `engine` in the current interface language.
    void setEngine(const QString& engine);
    const QString& engine() const { return engine_; }
    /// The height of every tag.
    static int tagHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString engine_;
};

/// A tag for a caption of `engine`; nullptr when the engine has no tag.
QWidget* engineTag(const QString& engine, QWidget* parent);

} // namespace parvane
