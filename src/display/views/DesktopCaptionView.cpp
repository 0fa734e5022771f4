/*
 * Builds the caption card's content from the feed and the preference store, lays it out and paints
 * it. A feed or settings change runs one pass: collect rows, refresh colours, cut the newest rows
 * to the lines that fit, then repaint. Painting and mouse handling both work from the result of
 * that last layout, so it must be current before either uses it. A click on a row opens a popup
 * with its full text, while a press on the background starts a window move. Size changes leave
 * through callbacks: the corner grip computes a wanted size and the owner of the callbacks applies
 * it.
 */
#include "display/views/DesktopCaptionView.h"

#include "display/CaptionKeywords.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"
#include "display/views/DesktopCaptionAccessible.h"
#include "display/views/TextLayoutMeasurer.h"
#include "records/TranscriptLanguageRules.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace parvane {
namespace {

constexpr double cardRadius = 16;
constexpr int rowSpacing = 4;
constexpr int textSpacing = 2;
constexpr int iconColumn = 22; // 16 points of icon and 6 of spacing
// The original line's ink: the text colour nearly whole, so that even an older row's original,
// drawn at 0.7, reads at 4.5:1 over a desktop of the panel's own theme through the default
// background; a paler secondary colour fell to about 2.6:1.
constexpr double originalInk = 0.9;

QColor schemeText(bool dark) {
    return dark ? QColor(242, 242, 242) : QColor(28, 28, 30);
}

// Replaces the alpha and does not multiply it: a colour already at 0.6 that is given 0.3 ends at
// 0.3, not 0.18.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The button takes no focus, so a click on it leaves the keyboard where it was. Its fixed height
// of 18 equals the normal header; in the 14-point compact header resizeEvent centres it with an
// offset of -2.
QToolButton* smallButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(20, 18);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One line of caption text: kept to a single line, cut at its head when too wide, with the
// keyword highlights drawn from formats of our own.
void drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
              const QStringList& keywords, const QRectF& rect) {
    const QFontMetricsF metrics(font);
    QString shown = text;
    // The head is dropped because the newest words stand at the end. Layout measures with
    // nativeFont but painting uses displayFont, so a line that fitted there may come out wider
    // here.
    if (metrics.horizontalAdvance(shown) > rect.width())
        shown = metrics.elidedText(text, Qt::ElideLeft, rect.width());
    QTextLayout layout(shown, font);
    QTextOption option;
    // Direction is judged per line from its own text, not from the interface language.
    // AlignAbsolute makes left and right mean the real edges, so the alignment chosen here is not
    // mirrored a second time.
    const bool rtl = TranscriptLanguageRules::isRTL(shown);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(rect.width());
    layout.endLayout();
    painter.setPen(color);
    // Centres the line in its slot; a line taller than the slot starts at the slot's top instead
    // of rising into the line above.
    const double y =
        rect.top() + std::max(0.0, (rect.height() - (line.isValid() ? line.height() : 0)) / 2);
    // Keywords are searched in the shortened text, since cutting the head shifts every offset and
    // ranges taken from the full text would colour the wrong letters.
    layout.draw(&painter, QPointF(rect.left(), y),
                CaptionLabel::highlightFormats(keywordRanges(shown, keywords), color));
}

} // namespace

// The child widgets must all exist before retranslate and rebuild run at the end, because those
// use them without null checks. The accessible helper is attached before the first rebuild, which
// already reports to it. Feed and callbacks may each be empty; they are tested at every use.
// Positions are not set here but in resizeEvent.
DesktopCaptionView::DesktopCaptionView(CaptionFeed* feed, Defaults store, Callbacks callbacks,
                                       QWidget* parent)
    : QWidget(parent), feed_(feed), store_(std::move(store)), callbacks_(std::move(callbacks)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    recent_ = smallButton(this);
    transcript_ = smallButton(this);
    close_ = smallButton(this);
    connect(recent_, &QToolButton::clicked, this, &DesktopCaptionView::openRecent);
    connect(transcript_, &QToolButton::clicked, this, [this] {
        if (callbacks_.showTranscript)
            callbacks_.showTranscript();
    });
    connect(close_, &QToolButton::clicked, this, [this] {
        if (callbacks_.close)
            callbacks_.close();
    });
    grip_ = new PanelResizeGrip(this);
    grip_->resize = [this](QSize size) {
        if (callbacks_.resize)
            callbacks_.resize(size);
    };
    grip_->finish = [this] {
        if (callbacks_.finishResize)
            callbacks_.finishResize();
    };
    if (feed_)
        connect(feed_, &CaptionFeed::changed, this, &DesktopCaptionView::rebuild);
    connect(store_.notifier(), &DefaultsNotifier::changed, this, &DesktopCaptionView::rebuild);
    DesktopCaptionAccessible::attach(this);
    retranslate();
    rebuild();
}

// The raw stored value, which may be out of range or not finite; translationSize and originalSize
// each apply their own limits to it.
double DesktopCaptionView::storedFontSize() const {
    return Preferences::read(store_, Preferences::desktopFontSize);
}

double DesktopCaptionView::translationSize() const {
    const double size = storedFontSize();
    return std::isfinite(size) ? std::clamp(size, 14.0, 32.0) : 20.0;
}

// About 0.68 of the translation's size, with a floor of 12 and a ceiling of 21.76, which is 0.68 ×
// 32. A stored 20 gives 13.6, also the answer for a non-finite value, matching translationSize's
// fallback of 20. A stored 16 would give 10.88 and is raised to 12.
double DesktopCaptionView::originalSize(double stored) {
    if (!std::isfinite(stored))
        return 13.6;
    if (stored < 14)
        return 12;
    if (stored < 32)
        return std::max(0.68 * stored, 12.0);
    return 21.76;
}

// A scheme chosen in the settings wins; otherwise the window colour of this widget's palette
// decides. applyScheme must therefore not write its colours into this widget's own palette, or the
// answer would feed back into itself.
bool DesktopCaptionView::dark() const {
    if (const std::optional<ColorScheme> chosen =
            scheme(Preferences::read(store_, Preferences::captionTheme)))
        return *chosen == ColorScheme::dark;
    return palette().color(QPalette::Window).lightness() < 128;
}

QList<DesktopCaptionRow> DesktopCaptionView::rows() const {
    return rows_;
}

QString DesktopCaptionView::hint() const {
    if (!rows_.isEmpty())
        return {};
    return feed_ && feed_->listening() ? L("等待语音…") : L("在 Parvane 中点击「开始翻译」。");
}

void DesktopCaptionView::retranslate() {
    title_->setText(L("实时字幕"));
    recent_->setToolTip(A(QStringLiteral("最近字幕"), QStringLiteral("Recent captions")));
    recent_->setAccessibleName(recent_->toolTip());
    transcript_->setToolTip(L("查看全部"));
    transcript_->setAccessibleName(transcript_->toolTip());
    close_->setToolTip(L("关闭小窗"));
    close_->setAccessibleName(close_->toolTip());
    grip_->setToolTip(L("拖动调整小窗大小"));
    // This sends a LocaleChange event, not a LanguageChange, so changeEvent does not call back
    // into this method.
    setLocale(parvane::locale(currentInterfaceLanguage()));
}

// The title font depends on the panel's height and not on the colours, so it is settled before the
// early return below. Setting it only when it differs spares the label needless font changes.
void DesktopCaptionView::applyScheme() {
    const QFont titleFont = compact() ? systemFont(11) : systemFont(13, QFont::DemiBold);
    if (title_->font() != titleFont)
        title_->setFont(titleFont);
    const QColor text = schemeText(dark());
    // The text colour stands for the whole scheme, as the secondary colour and every icon derive
    // from it. schemeInk_ starts as an invalid colour, so the first call always gets past this
    // test and makes the icons.
    if (text == schemeInk_)
        return;
    schemeInk_ = text;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    // The changed palette goes to the title alone; this widget keeps its own, which dark() reads.
    title_->setPalette(palette);
    const QColor secondary = withAlpha(text, 0.6);
    recent_->setIcon(symbolIcon(QStringLiteral("clock.arrow.circlepath"), text, 14));
    transcript_->setIcon(symbolIcon(QStringLiteral("arrow.up.right.square"), text, 14));
    close_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), secondary, 14));
    // The source's numeric value is the array index, here and in paintEvent, so the values must
    // stay below the number of entries in allCaptionSources.
    for (CaptionSource source : allCaptionSources)
        sourceIcons_[size_t(source)] = symbolIcon(icon(source), secondary, 14);
}

// Starts over from the feed's present state each time. The order matters: layoutCaptions reads
// rows_, and the accessible items are reported once shown_ matches it. With no feed, or with the
// live transcript hidden, the rows are emptied and the hint takes their place.
void DesktopCaptionView::rebuild() {
    if (!feed_ || feed_->hideLiveTranscript()) {
        rows_.clear();
    } else {
        const qint64 count = Preferences::read(store_, Preferences::desktopCaptionCount);
        rows_ =
            DesktopCaptionRow::latest(feed_->captions(), feed_->original(), feed_->translation(),
                                      count, feed_->dualTrack(), feed_->drafts().values());
    }
    recent_->setVisible(rows_.size() >= 2);
    applyScheme();
    layoutCaptions();
    DesktopCaptionAccessible::itemsChanged(this);
    update();
}

// The space under the header, with 12 points at each side. At 300 × 110 (compact) it starts at 6 +
// 14 + 3 = 23 and is 276 × 77; at height 160 the divider adds 1 + 5, so it starts at 37 and is 111
// high. The top and header figures are repeated in resizeEvent and paintEvent and must change
// together.
QRect DesktopCaptionView::captionArea() const {
    const bool small = compact();
    const int top = small ? 6 : 8;
    const int bottom = small ? 10 : 12;
    const int header = small ? 14 : 18;
    const int spacing = small ? 3 : 5;
    int y = top + header + spacing;
    if (!small)
        y += 1 + spacing;
    return QRect(12, y, std::max(0, width() - 24), std::max(0, height() - y - bottom));
}

// Places the header by hand, as there is no layout object. Crossing 145 points of height switches
// the compact form, so the title font and the caption lines are worked out again too; rows_ itself
// does not depend on the size.
void DesktopCaptionView::resizeEvent(QResizeEvent*) {
    const bool small = compact();
    const int top = small ? 6 : 8;
    const int header = small ? 14 : 18;
    int x = width() - 12;
    for (QToolButton* button : {close_, transcript_, recent_}) {
        if (button->isHidden() && button == recent_)
            continue;
        // Works leftwards from the right margin. In a panel 300 wide the close button lands at 288
        // - 20 = 268 and, after a gap of 8, the transcript button at 240.
        x -= button->width();
        button->move(x, top + (header - button->height()) / 2);
        x -= 8;
    }
    // The title starts after the margin, the 6-point indicator dot and a gap of 8, at 26 in all,
    // and gets the width left before the buttons, down to zero.
    title_->setGeometry(12 + 6 + 8, top, std::max(0, x - 26), header);
    grip_->setGeometry(width() - 23, height() - 23, 23, 23);
    applyScheme();
    layoutCaptions();
    DesktopCaptionAccessible::itemsChanged(this);
}

// Decides which rows are shown, how many lines each gets and where they stand. The newest row may
// use several lines, older ones get one line of each text. The result in shown_ serves both
// painting and hit testing.
void DesktopCaptionView::layoutCaptions() {
    shown_.clear();
    if (rows_.isEmpty())
        return;
    const QRect area = captionArea();
    const double size = translationSize();
    const double oSize = originalSize(storedFontSize());
    const CaptionTypeface typeface = Preferences::read(store_, Preferences::captionTypeface);
    const int hT = lineHeight(typeface, size, true);
    const int hO = lineHeight(typeface, oSize, false);
    const int H = area.height();
    // A second line of the original is granted only when four pairs of lines would fit. With hT 28
    // and hO 19 the area must be higher than 188.
    originalLines_ = (hT + hO) * 4 < H ? 2 : 1;
    // Lines for the newest translation after room for its original is set aside. With H 120, hT 28
    // and hO 19: (120 - 19 - 3) / 28 gives 3. At least one line remains however small the area is.
    // hT is a divisor and must not be zero.
    lines_ = std::max(1, int(std::max(H - hO * originalLines_ - 3, 0) / hT));
    const QFont primaryFont = nativeFont(typeface, size, true);
    const QFont originalFont = nativeFont(typeface, oSize, false);

    // Lays out the newest `count` rows without placing them and returns them with their total
    // height, so that several counts can be tried. The caller must not ask for more rows than
    // exist, or the index would start below zero.
    auto column = [&](qsizetype count) {
        QList<ShownRow> out;
        int height = 0;
        for (qsizetype i = rows_.size() - count; i < rows_.size(); ++i) {
            const DesktopCaptionRow& row = rows_[i];
            const bool isLast = i == rows_.size() - 1;
            // paintEvent computes the same width from the row's rect; the two must agree or lines
            // would be cut again. For an area 276 wide it is 262, or 240 beside a source icon.
            const int rowWidth = area.width() - 14 - (row.source ? iconColumn : 0);
            ShownRow shown{row, {}, {}, {}};
            shown.primary = recentLines(row.primary(), rowWidth, primaryFont, isLast ? lines_ : 1);
            if (!row.original.isEmpty())
                shown.original =
                    recentLines(row.original, rowWidth, originalFont, isLast ? originalLines_ : 1);
            const int rowHeight =
                int(shown.primary.size()) * hT +
                (shown.original.isEmpty() ? 0 : textSpacing + int(shown.original.size()) * hO);
            shown.rect = QRect(0, 0, area.width(), rowHeight);
            height += rowHeight + (out.isEmpty() ? 0 : rowSpacing);
            out.append(shown);
        }
        return std::make_pair(out, height);
    };
    std::pair<QList<ShownRow>, int> chosen;
    // Tries three rows, then two, then one, and keeps the first set that fits. A long newest
    // caption thus pushes older ones out. If even one row is too high it is kept all the same, and
    // paintEvent clips it.
    for (qsizetype count : {qsizetype(3), qsizetype(2), qsizetype(1)}) {
        if (rows_.size() < count)
            continue;
        chosen = column(count);
        if (chosen.second <= H)
            break;
    }
    // Bottom-aligned in the area.
    int y = area.bottom() + 1 - chosen.second;
    // Rows are stacked downwards from y, oldest first, so the newest ends at the area's bottom
    // edge. A set higher than the area starts above it and loses its head.
    for (ShownRow& row : chosen.first) {
        row.rect.moveTo(area.left(), y);
        y += row.rect.height() + rowSpacing;
    }
    shown_ = chosen.first;
}

void DesktopCaptionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isDark = dark();
    const double opacity = Preferences::read(store_, Preferences::desktopBackgroundOpacity);
    const bool glass = Preferences::read(store_, Preferences::desktopGlass);
    QPainterPath card;
    // The half-point inset puts the middle of the 1-point border, drawn on this same path at the
    // end, on pixel centres, so that the edge stays inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    if (glass) {
        // The frosted layer: a heads-up tint; compositors that blur behind windows soften it.
        const QColor frost = isDark ? QColor(38, 40, 44) : QColor(232, 232, 236);
        painter.fillPath(card, withAlpha(frost, std::clamp(opacity, 0.0, 1.0)));
    }
    const QColor fill =
        isDark ? QColor::fromRgbF(0.10f, 0.11f, 0.12f) : QColor::fromRgbF(0.97f, 0.97f, 0.96f);
    // With glass on, this layer lies over the frost and the two add up: at opacity 0.5 they are
    // 0.5 and 0.45, covering 1 - 0.5 × 0.55 = 0.725 of the desktop. The clamp keeps a stored value
    // outside 0 to 1 from reaching setAlphaF.
    painter.fillPath(card, withAlpha(fill, std::clamp(glass ? opacity * 0.9 : opacity, 0.0, 1.0)));

    const QColor text = schemeText(isDark);
    const QColor secondary = withAlpha(text, 0.6);
    const bool small = compact();
    const int top = small ? 6 : 8;
    const int header = small ? 14 : 18;
    const bool listening = feed_ && feed_->listening();
    painter.setPen(Qt::NoPen);
    painter.setBrush(listening ? text : withAlpha(secondary, 0.3));
    painter.drawEllipse(QRectF(12, top + (header - 6) / 2.0, 6, 6));
    if (!small) {
        // The divider sits in the gap that captionArea leaves in the normal form, at 8 + 18 + 5 =
        // 31; changing the spacing there means changing the 5 here.
        painter.fillRect(QRectF(12, top + header + 5, width() - 24, 1), withAlpha(text, 0.12));
    }

    const QRect area = captionArea();
    if (rows_.isEmpty()) {
        painter.setPen(secondary);
        painter.setFont(systemFont(13));
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, hint());
    } else {
        // The saved state brings back full opacity and lifts the clip, which the border drawn
        // afterwards needs.
        painter.save();
        painter.setClipRect(area);
        const CaptionTypeface typeface = Preferences::read(store_, Preferences::captionTypeface);
        const double size = translationSize();
        const double oSize = originalSize(storedFontSize());
        // Line heights must come from the same calls as in layoutCaptions, since the row rects
        // were sized with them. A settings change runs rebuild, which brings both back into step.
        const int hT = lineHeight(typeface, size, true);
        const int hO = lineHeight(typeface, oSize, false);
        const QFont primaryFont = displayFont(typeface, size, true);
        const QFont originalFont = displayFont(typeface, oSize, false);
        const bool highlight = Preferences::read(store_, Preferences::highlightKeywords);
        const QStringList keywords =
            highlight ? captionKeywords(Preferences::read(store_, Preferences::keywordText))
                      : QStringList();
        for (qsizetype i = 0; i < shown_.size(); ++i) {
            const ShownRow& row = shown_[i];
            // Only the newest row, the last in the list, is drawn at full strength. The factor
            // multiplies the ink, so an older row's original ends at 0.9 × 0.7 = 0.63.
            painter.setOpacity(i == shown_.size() - 1 ? 1.0 : 0.7);
            int x = row.rect.left();
            if (row.row.source) {
                sourceIcons_[size_t(*row.row.source)].paint(
                    &painter, QRect(x, row.rect.top() + (hT - 14) / 2, 16, 14));
                x += iconColumn;
            }
            // QRect::right() is one less than left plus width, hence the + 1. With x already past
            // the icon: 287 + 1 - 14 - 34 = 240.
            const int rowWidth = row.rect.right() + 1 - 14 - x;
            int y = row.rect.top();
            for (const QString& line : row.primary) {
                drawLine(painter, line, primaryFont, text, keywords, QRectF(x, y, rowWidth, hT));
                y += hT;
            }
            if (!row.original.isEmpty())
                y += textSpacing;
            for (const QString& line : row.original) {
                drawLine(painter, line, originalFont, withAlpha(text, originalInk), keywords,
                         QRectF(x, y, rowWidth, hO));
                y += hO;
            }
        }
        painter.restore();
    }
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(text, 0.14), 1));
    painter.drawPath(card);
}

// A left press on a row is remembered and acted on at release; elsewhere on the card, including
// the gaps between rows, it hands the drag to the window system. Other buttons leave no row
// pressed, so their release opens nothing.
void DesktopCaptionView::mousePressEvent(QMouseEvent* event) {
    pressedRow_ = -1;
    pressAt_ = event->pos();
    if (event->button() != Qt::LeftButton)
        return;
    for (qsizetype i = 0; i < shown_.size(); ++i)
        if (shown_[i].rect.contains(event->pos()))
            pressedRow_ = int(i);
    if (pressedRow_ < 0 && window() && window()->windowHandle())
        window()->windowHandle()->startSystemMove(); // the panel moves by its background
}

void DesktopCaptionView::mouseReleaseEvent(QMouseEvent* event) {
    // The pointer must still be on the row, so dragging off it cancels the click. The index is
    // checked again because a rebuild between press and release may have left fewer rows.
    if (pressedRow_ >= 0 && pressedRow_ < shown_.size() &&
        shown_[pressedRow_].rect.contains(event->pos()))
        openDetail(shown_[pressedRow_].row);
    pressedRow_ = -1;
}

// A palette change needs new colours but no new layout. A language change renews the fixed texts
// first and then rebuilds everything.
void DesktopCaptionView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyScheme(); // a scheme that follows the system may have turned dark or light
        update();
    }
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
    QWidget::changeEvent(event);
}

// Builds the uncut text of one row for the popups, as opposed to the shortened lines in shown_.
// The returned box belongs to `parent`. Fonts are read from the settings at this moment and do not
// follow later changes.
QWidget* DesktopCaptionView::fullRow(const DesktopCaptionRow& row, QWidget* parent) const {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const CaptionTypeface typeface = Preferences::read(store_, Preferences::captionTypeface);
    if (row.source) {
        auto* source = new QLabel(label(*row.source), box);
        source->setTextFormat(Qt::PlainText);
        source->setFont(systemFont(11));
        layout->addWidget(source);
    }
    auto* primary = new CaptionLabel(box);
    primary->setText(row.primary());
    primary->setCaptionFont(displayFont(typeface, translationSize(), true));
    layout->addWidget(primary);
    if (!row.original.isEmpty()) {
        auto* original = new CaptionLabel(box);
        original->setText(row.original);
        original->setCaptionFont(displayFont(typeface, originalSize(storedFontSize()), false));
        // Taken from the popup's palette rather than the card's ink, because the popup has its own
        // background and does not follow the caption theme.
        original->setColor(secondaryColor(box->palette()));
        layout->addWidget(original);
    }
    return box;
}

// Opens above the card with its left edge on the card's. The popup deletes itself on closing, and
// popup_, being a QPointer, then turns null without further work.
void DesktopCaptionView::openDetail(const DesktopCaptionRow& row) {
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(L("字幕详情"), popup);
    title->setTextFormat(Qt::PlainText);
    title->setFont(systemFont(13, QFont::DemiBold));
    layout->addWidget(title);
    auto* scroll = new QScrollArea(popup);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(fullRow(row, scroll));
    scroll->setMaximumHeight(220);
    layout->addWidget(scroll);
    // The width is fixed before adjustSize so that the height is worked out for wrapped text at
    // that width; the move below needs this final height to put the popup's bottom on the card's
    // top edge.
    popup->setFixedWidth(410);
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, 0)) - QPoint(0, popup->height()));
    popup_ = popup;
    popup->show();
}

// Shows the rows as they stand at this moment; captions arriving later do not change an open
// popup.
void DesktopCaptionView::openRecent() {
    const QList<DesktopCaptionRow> snapshot = rows_;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(popup);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(popup);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // rows_ runs from oldest to newest, so counting down puts the newest on top. The divider is
    // left out after the last one, at index 0.
    for (qsizetype i = snapshot.size() - 1; i >= 0; --i) {
        layout->addWidget(fullRow(snapshot[i], list));
        if (i > 0) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            layout->addWidget(divider);
        }
    }
    layout->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll);
    popup->setFixedSize(400, 240);
    // Lines up the right edges: a card 300 wide at x 500 gives 500 + 300 - 400 = 400, so both end
    // at 800. The 400 and 240 repeat the fixed size above and must change with it.
    popup->move(mapToGlobal(QPoint(width() - 400, 0)) - QPoint(0, 240));
    popup_ = popup;
    popup->show();
}

PanelResizeGrip::PanelResizeGrip(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    // Keeps mouse events from passing on to the card, whose press handler would start moving the
    // window.
    setAttribute(Qt::WA_NoMousePropagation);
}

void PanelResizeGrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    // The icon is remade only when its colour changes, so repeated paints reuse the same picture.
    if (drawn_.isNull() || color != drawnColor_) {
        drawn_ = symbolIcon(QStringLiteral("arrow.up.left.and.arrow.down.right"), color, 10);
        drawnColor_ = color;
    }
    drawn_.paint(&painter, QRect((width() - 10) / 2, (height() - 10) / 2, 10, 10));
}

// Records the pointer in global coordinates, because the grip moves along with the corner it
// resizes and local positions would shift under the drag.
void PanelResizeGrip::mousePressEvent(QMouseEvent* event) {
    start_ = event->globalPosition();
    size_ = window() ? window()->size() : QSize(0, 0);
    event->accept();
}

// Each move is reckoned from the start of the drag, so rounding does not add up. From 300 × 110, a
// pointer moved 50 right and 10 up asks for 350 × 100. No limits are applied here: a far drag can
// ask for a tiny or even negative size, which the callback has to handle.
void PanelResizeGrip::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->globalPosition();
    if (resize)
        resize(QSize(int(std::lround(size_.width() + (p.x() - start_.x()))),
                     int(std::lround(size_.height() + (p.y() - start_.y())))));
    event->accept();
}

void PanelResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
    if (finish)
        finish();
    event->accept();
}

} // namespace parvane
