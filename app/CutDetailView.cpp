/*
 * Draws the loudness around one edge of a title and turns mouse actions on it into times. The
 * setters store what is to be shown and ask for a repaint; paintEvent draws the state from back to
 * front. Painting and picking use the same Axis(), so a time is picked where it is drawn. The
 * mouse handlers leave edge_ alone: they emit TimePicked or PlayFrom, and a new field value comes
 * back through ShowEdge.
 */
#include "app/CutDetailView.h"

#include "app/CutViewColours.h"
#include "core/titles/Titles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// A press this near the time field's line takes the line along without a jump, as soon as the
// mouse moves this far; elsewhere a press drags after the system's drag distance.
constexpr int kGrabPixels = 4;
constexpr int kLineDragPixels = 2;

} // namespace

TCutDetailView::TCutDetailView(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMouseTracking(false);
    setToolTip(QStringLiteral("Ziehen oder Klicken setzt die Zeit auf den Anfang eines "
                              "Audio-Frames, ein Doppelklick spielt ab dieser Stelle. "
                              "Gestrichelt: die Zeit aus RT+; markiert: wo geschnitten wird."));
    clickTimer_.setSingleShot(true);
    connect(&clickTimer_, &QTimer::timeout, this, [this] { emit TimePicked(clickMs_); });
}

// The view shares ownership of the table, so it can paint after the caller has let go of it. With
// null it draws no columns and Snap finds no frame starts.
void TCutDetailView::SetLevels(std::shared_ptr<const TLevelTable> levels, TLevelRange range) {
    levels_ = std::move(levels);
    range_ = range;
    update();
}

void TCutDetailView::SetReachMs(std::int64_t reachMs) {
    // At least 1 ms, so that the axis never spans zero time.
    reachMs_ = std::max<std::int64_t>(reachMs, 1);
    update();
}

void TCutDetailView::CentreOn(std::int64_t ms) {
    centreMs_ = ms;
    update();
}

void TCutDetailView::ShowEdge(const std::optional<TCutEdge>& edge) {
    edge_ = edge;
    setEnabled(edge.has_value());
    if (edge) {
        // The field's value goes first, then the cut, which therefore wins the middle when both do
        // not fit. With a middle of 50000 and a reach of 10000, a field value of 65000 moves the
        // middle to 65000; a cut at 66000 then lies in view and moves nothing.
        KeepInView(edge->FieldMs);
        if (edge->Planned) KeepInView(edge->Planned->Cut);
    }
    update();
}

void TCutDetailView::KeepInView(std::int64_t ms) {
    if (ms < centreMs_ - reachMs_ || ms > centreMs_ + reachMs_) centreMs_ = ms;
}

void TCutDetailView::SetMeasuring(std::optional<int> percent) {
    if (percent == measuring_) return;
    measuring_ = percent;
    update();
}

void TCutDetailView::SetPlayPosition(std::optional<std::int64_t> ms) {
    if (ms == playMs_) return;
    playMs_ = ms;
    update();
}

QRect TCutDetailView::LevelArea() const {
    return rect().adjusted(0, fontMetrics().height(), 0, -1);
}

TTimeAxis TCutDetailView::Axis() const {
    return {centreMs_ - reachMs_, centreMs_ + reachMs_, width()};
}

std::optional<TCutPoint> TCutDetailView::Marked() const {
    if (!edge_ || !edge_->Planned) return std::nullopt;
    // This plan was made without the loudness and may still move. A hand-placed edge, or a cut
    // without the pause search, does not depend on the loudness and stays marked.
    if (measuring_ && edge_->Aligned && !edge_->Fixed) return std::nullopt;
    return edge_->Planned;
}

std::optional<std::int64_t> TCutDetailView::MarkedCutMs() const {
    const std::optional<TCutPoint> marked = Marked();
    if (!marked) return std::nullopt;
    return marked->Cut;
}

int TCutDetailView::FieldX() const {
    return edge_ ? static_cast<int>(std::floor(Axis().X(edge_->FieldMs))) : -1;
}

QSize TCutDetailView::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 36, fontMetrics().height() * 9 / 2};
}

QSize TCutDetailView::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 20, fontMetrics().height() * 3};
}

std::int64_t TCutDetailView::Snap(std::int64_t ms) const {
    // Without a table the upper limit is ms itself, so just the lower one counts: -50 becomes 0.
    // The limit is raised to 0 because std::clamp needs its bounds in order.
    const std::int64_t endMs = levels_ ? levels_->EndMs() : ms;
    ms = std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(endMs, 0));
    return levels_ ? NearestFrameStart(*levels_, ms) : ms;
}

std::int64_t TCutDetailView::PickAt(double x) const {
    // The time in the middle of the pixel.
    return Snap(Axis().Ms(std::floor(x) + 0.5));
}

QString TCutDetailView::StateText() const {
    if (!edge_) return {};
    if (!edge_->Planned) return QStringLiteral("wird nicht geschnitten");
    // Tested before measuring_, so that a hand-placed edge keeps its text during a measurement.
    // Where this method returns nothing, paintEvent shows the reach instead.
    if (edge_->Fixed) return QStringLiteral("von Hand: Schnitt genau hier");
    if (!edge_->Aligned || measuring_) return {};
    return QStringLiteral("Schnitt %1")
        .arg(QString::fromStdString(TitleTimeText(edge_->Planned->Cut)));
}

void TCutDetailView::paintEvent(QPaintEvent* /*event*/) {
    const TCutViewColours colours = TCutViewColours::From(palette());
    const TTimeAxis axis = Axis();
    const QRect area = LevelArea();
    const auto x = [&axis](std::int64_t ms) { return static_cast<int>(std::floor(axis.X(ms))); };
    QPainter painter(this);
    painter.fillRect(rect(), colours.Background);

    if (levels_)
        PaintLevelColumns(painter, area, ColumnLevels(*levels_, axis), range_, colours.LevelLoud,
                          colours.LevelQuiet);
    if (measuring_) PaintMeasuring(painter, area, *measuring_, colours.Text);
    const std::optional<TCutPoint> marked = Marked();
    // The quiet stretch the search cut in, over the loudness.
    if (marked && edge_->Aligned && !edge_->Fixed) {
        const TCutPoint& p = *marked;
        const int left = x(p.QuietLo);
        // At least one pixel wide, so that a quiet stretch shorter than a pixel still shows.
        painter.fillRect(left, area.top(), std::max(x(p.QuietHi) - left, 1), area.height(),
                         colours.Quiet);
    }
    if (edge_ && edge_->RtPlusMs) {
        painter.setPen(QPen(colours.Text, 1, Qt::DashLine));
        painter.drawLine(x(*edge_->RtPlusMs), area.top(), x(*edge_->RtPlusMs), area.bottom());
    }
    if (marked) {
        // The cut: a line with a wedge at the top and at the bottom.
        const int cx = x(marked->Cut);
        const int w = std::max(3, fontMetrics().height() / 4);
        painter.fillRect(cx, area.top(), 1, area.height(), colours.Cut);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.Cut);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath wedges;
        wedges.addPolygon(
            QPolygonF({QPointF(cx + 0.5 - w, area.top()), QPointF(cx + 0.5 + w, area.top()),
                       QPointF(cx + 0.5, area.top() + w * 1.5)}));
        wedges.addPolygon(QPolygonF({QPointF(cx + 0.5 - w, area.bottom() + 1),
                                     QPointF(cx + 0.5 + w, area.bottom() + 1),
                                     QPointF(cx + 0.5, area.bottom() + 1 - w * 1.5)}));
        painter.drawPath(wedges);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Drawn after the cut, so the time field's line stays visible where both fall on the same
    // place.
    if (edge_) painter.fillRect(FieldX() - 1, area.top(), 2, area.height(), colours.Text);
    if (playMs_) painter.fillRect(x(*playMs_), area.top(), 1, area.height(), colours.Play);

    // Caption and state on the line above the picture.
    painter.setPen(isEnabled() ? colours.Text
                               : palette().color(QPalette::Disabled, QPalette::Text));
    // What LevelArea leaves free at the top: the font's height plus one pixel.
    const QRect line = rect().adjusted(2, 0, -2, -area.height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, caption_);
    const QString reach = QStringLiteral("±%1 s").arg(reachMs_ / 1000);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     StateText().isEmpty() ? reach : StateText());
    painter.setPen(colours.Frame);
    painter.setBrush(Qt::NoBrush);
    // One pixel less each way, as drawRect sets its right and bottom lines just outside the
    // rectangle's size.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TCutDetailView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !edge_) return QWidget::mousePressEvent(event);
    const double px = event->position().x();
    pressX_ = px;
    dragging_ = false;
    // On the line the drag moves it from where it is; elsewhere from the place pressed.
    onLine_ = std::abs(px - FieldX()) <= kGrabPixels;
    anchorMs_ = onLine_ ? edge_->FieldMs : PickAt(px);
}

void TCutDetailView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressX_ || !edge_ || doubleClicked_) return QWidget::mouseMoveEvent(event);
    const double dx = event->position().x() - *pressX_;
    const int distance = onLine_ ? kLineDragPixels : QApplication::startDragDistance();
    if (!dragging_ && std::abs(dx) < distance) return;
    dragging_ = true;
    // A click shortly before may still wait for its timer; its time would overwrite the one
    // dragged to.
    clickTimer_.stop();
    // Reckoned from the anchor and the whole way since the press, not from the last move, so that
    // snapping errors do not add up. If a pixel is worth 50 ms, 6 pixels to the right give the
    // anchor plus 300 ms, then the nearest frame start.
    const std::int64_t ms = Snap(anchorMs_ + std::llround(dx * Axis().MsPerPixel()));
    if (ms != edge_->FieldMs) emit TimePicked(ms);
}

void TCutDetailView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressX_) return QWidget::mouseReleaseEvent(event);
    pressX_.reset();
    // The release of a double-click, and the end of a drag, set nothing more.
    if (dragging_ || doubleClicked_ || !edge_) {
        dragging_ = doubleClicked_ = false;
        return;
    }
    // The place of the release is kept until the timer fires; a double-click stops the timer
    // before the field has changed.
    clickMs_ = PickAt(event->position().x());
    clickTimer_.start(QApplication::doubleClickInterval());
}

void TCutDetailView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !edge_) return QWidget::mouseDoubleClickEvent(event);
    clickTimer_.stop();
    doubleClicked_ = true;
    // Qt sends the double-click in place of the second press. Without pressX_ the release that
    // follows would return early and leave doubleClicked_ set, which blocks later drags.
    pressX_ = event->position().x();
    emit PlayFrom(PickAt(event->position().x()));
}

} // namespace quillon
