/*
 * Draws the strip in two layers: the loudness as a cached image, and the title spans, ticks,
 * preview position and frame afresh over it at each paint. SetRecording finds the columns and
 * range and drops the image; the next paintEvent has DrawLevels make it again, which first finds
 * the columns anew if the width has changed. Painting and clicks both go through Axis(), so a
 * click meets the title drawn at that place.
 */
#include "app/LevelOverview.h"

#include "app/CutViewColours.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// The RT+ ticks above the loudness, in pixels.
constexpr int kTickHeight = 4;

// The pixels [left, right) of the times [fromMs, toMs) on the axis: at least one wide.
std::pair<int, int> Span(const TTimeAxis& axis, std::int64_t fromMs, std::int64_t toMs) {
    // Rounded outwards: 10.2 to 14.5 gives 10 and 15, and an empty span at 10 still gives 10 and
    // 11.
    const int left = static_cast<int>(std::floor(axis.X(fromMs)));
    const int right = std::max(left + 1, static_cast<int>(std::ceil(axis.X(toMs))));
    return {left, right};
}

} // namespace

TLevelOverview::TLevelOverview(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(QStringLiteral("Die ganze Aufnahme: Lautstärke, Titel und RT+-Meldungen. "
                              "Ein Klick wählt den Titel an dieser Stelle."));
}

void TLevelOverview::SetRecording(std::shared_ptr<const TLevelTable> levels,
                                  std::int64_t durationMs, std::vector<std::int64_t> rtPlusMs) {
    levels_ = std::move(levels);
    durationMs_ = durationMs;
    rtPlusMs_ = std::move(rtPlusMs);
    // Only after the levels and the duration are stored, as Axis() reads both.
    FindColumns();
    update();
}

void TLevelOverview::FindColumns() {
    // One column at least, for the range of a strip not laid out yet.
    TTimeAxis axis = Axis();
    axis.Width = std::max(axis.Width, 1);
    columns_ = levels_ ? ColumnLevels(*levels_, axis) : std::vector<TColumnLevel>();
    range_ = LevelRangeOf(columns_);
    // A null image makes the next paintEvent call DrawLevels.
    levelImage_ = QImage();
}

void TLevelOverview::SetTitles(const TTitleList& titles, const std::vector<bool>& checked,
                               int selected) {
    titles_ = titles;
    checked_ = checked;
    // Rows without a flag count as checked and surplus flags go, so that paintEvent can index
    // checked_ by title.
    checked_.resize(titles_.size(), true);
    selected_ = selected;
    update();
}

void TLevelOverview::SetPlayPosition(std::optional<std::int64_t> ms) {
    if (ms == playMs_) return;
    playMs_ = ms;
    update();
}

void TLevelOverview::SetMeasuring(std::optional<int> percent) {
    if (percent == measuring_) return;
    measuring_ = percent;
    update();
}

QRect TLevelOverview::LevelArea() const {
    // Below the frame's top line and the ticks, above its bottom line.
    return rect().adjusted(0, kTickHeight + 2, 0, -1);
}

TTimeAxis TLevelOverview::Axis() const {
    // The longer of the two, so that neither the last frames nor the end of the play time falls
    // off the strip.
    const std::int64_t endMs = std::max(durationMs_, levels_ ? levels_->EndMs() : 0);
    return {0, endMs, width()};
}

int TLevelOverview::TitleAt(std::int64_t ms) const {
    int found = -1;
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        const TTitle& t = titles_[i];
        // The end is exclusive: of titles 0 to 100 and 100 to 200, the second holds 100. Where
        // titles overlap the later start wins, and with equal starts the later row.
        if (t.Start <= ms && ms < t.End &&
            (found < 0 || t.Start >= titles_[static_cast<std::size_t>(found)].Start))
            found = static_cast<int>(i);
    }
    return found;
}

QSize TLevelOverview::sizeHint() const {
    // Multiplied before dividing, so that the half line survives the integer division: a font
    // height of 16 gives 40.
    return {fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 5 / 2};
}

QSize TLevelOverview::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 10, fontMetrics().height() * 2};
}

void TLevelOverview::DrawLevels() {
    // Must come before the image is made, since FindColumns resets it.
    if (levels_ && columns_.size() != static_cast<std::size_t>(width())) FindColumns();
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp on scaled screens: 400 by 60 at a ratio of 1.5 becomes
    // 600 by 90. With the ratio set on the image, the painter below still works in widget
    // coordinates.
    levelImage_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    levelImage_.setDevicePixelRatio(ratio);
    levelImage_.fill(Qt::transparent);
    // The transparent image is kept even without levels; it is not null, so later paints do not
    // come back here.
    if (!levels_ || levels_->Size() == 0) return;
    const TCutViewColours colours = TCutViewColours::From(palette());
    QPainter painter(&levelImage_);
    PaintLevelColumns(painter, LevelArea(), columns_, range_, colours.LevelLoud,
                      colours.LevelQuiet);
}

void TLevelOverview::paintEvent(QPaintEvent* /*event*/) {
    if (levelImage_.isNull() || levelImage_.deviceIndependentSize().toSize() != size())
        DrawLevels();
    const TCutViewColours colours = TCutViewColours::From(palette());
    const TTimeAxis axis = Axis();
    const QRect area = LevelArea();
    QPainter painter(this);
    painter.fillRect(rect(), colours.Background);

    // The loudness, the spans over it.
    painter.drawImage(QPoint(0, 0), levelImage_);
    const auto spanRect = [&](const TTitle& t) {
        const auto [left, right] = Span(axis, t.Start, t.End);
        return QRect(left, area.top(), right - left, area.height());
    };
    // All fills come before the outlines, so that an overlapping title's fill does not tint
    // another's edge. Selection goes before the check mark; a title with neither gets only its
    // outline.
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        if (static_cast<int>(i) == selected_)
            painter.fillRect(spanRect(titles_[i]), colours.Selected);
        else if (checked_[i])
            painter.fillRect(spanRect(titles_[i]), colours.Title);
    }
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        const bool selected = static_cast<int>(i) == selected_;
        QPen pen(colours.Edge, selected ? 2 : 1);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        const QRect span = spanRect(titles_[i]);
        // Both outlines stay inside the span. A pen one pixel wide draws its right and bottom
        // lines one pixel past the rectangle's size, hence the -1; a pen of two is centred on the
        // line and needs one pixel on every side.
        painter.drawRect(selected ? span.adjusted(1, 1, -1, -1) : span.adjusted(0, 0, -1, -1));
    }

    if (measuring_) PaintMeasuring(painter, area, *measuring_, colours.Text);

    painter.setPen(colours.Text);
    for (const std::int64_t ms : rtPlusMs_) {
        const int x = static_cast<int>(std::floor(axis.X(ms)));
        painter.drawLine(x, 1, x, kTickHeight);
    }
    if (playMs_) {
        const int x = static_cast<int>(std::floor(axis.X(*playMs_)));
        painter.fillRect(x - 1, 0, 2, height(), colours.Play);
    }
    // Drawn last, so that the preview's line, which takes the full height, does not break the
    // frame.
    painter.setPen(colours.Frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TLevelOverview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The time in the middle of the pixel clicked.
    const int row = TitleAt(Axis().Ms(std::floor(event->position().x()) + 0.5));
    // Between titles the row is -1 and the click leaves the selection alone.
    if (row >= 0) emit TitleClicked(row);
}

void TLevelOverview::changeEvent(QEvent* event) {
    // The image holds the colours of the palette it was drawn with.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        levelImage_ = QImage();
    QWidget::changeEvent(event);
}

} // namespace quillon
