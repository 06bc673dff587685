// A close view of one edge of the selected title on the page "Schnitt": the loudness frame by
// frame around it, the RT+ time (dashed), the time field's value (solid), and where the cut
// falls with the quiet stretch the pause search found. Dragging or clicking sets the time,
// a double-click plays from there.
#pragma once

#include "app/LevelColumns.h"
#include "core/audio/LevelTable.h"
#include "core/titles/CutPoints.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillon {

// What the view shows of an edge.
struct TCutEdge {
    std::int64_t FieldMs = 0;             // the time field's value
    std::optional<std::int64_t> RtPlusMs; // the RT+ time the edge came from
    // Where it is cut, with the quiet stretch; none: the row is not cut.
    std::optional<TCutPoint> Planned;
    bool Aligned = false; // the pause search is on
    bool Fixed = false;   // placed by hand: cut exactly at FieldMs
};

class TCutDetailView : public QWidget {
    Q_OBJECT

public:
    TCutDetailView(const QString& caption, QWidget* parent = nullptr);

    void SetLevels(std::shared_ptr<const TLevelTable> levels, TLevelRange range);
    // The view reaches this far to either side of its middle.
    void SetReachMs(std::int64_t reachMs);
    // The middle of the view, for a newly selected title.
    void CentreOn(std::int64_t ms);
    // The edge shown; none: no title is selected. The view keeps its middle unless the time
    // field's value or the cut would leave it.
    void ShowEdge(const std::optional<TCutEdge>& edge);
    // A preview plays at ms; none: no preview plays.
    void SetPlayPosition(std::optional<std::int64_t> ms);
    // The loudness is being measured, this far in percent; none: it is not. Meanwhile the
    // place the pause search cuts is not known and not marked.
    void SetMeasuring(std::optional<int> percent);

    // The time axis across the view as it is drawn now.
    TTimeAxis Axis() const;
    // Where the view marks the cut; none when it marks none.
    std::optional<std::int64_t> MarkedCutMs() const;
    // The x of the time field's line.
    int FieldX() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Dragging the line or a click: the time field gets ms, a frame start.
    void TimePicked(std::int64_t ms);
    // A double-click: a preview from ms.
    void PlayFrom(std::int64_t ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect LevelArea() const;
    // The frame start nearest to the time at x, within the recording.
    std::int64_t PickAt(double x) const;
    std::int64_t Snap(std::int64_t ms) const;
    void KeepInView(std::int64_t ms);
    QString StateText() const;
    // The cut marked: where it is planned, unless the pause search waits for the loudness.
    std::optional<TCutPoint> Marked() const;

    QString caption_;
    std::shared_ptr<const TLevelTable> levels_;
    TLevelRange range_;
    std::int64_t reachMs_ = 10000;
    std::int64_t centreMs_ = 0;
    std::optional<TCutEdge> edge_;
    std::optional<std::int64_t> playMs_;
    std::optional<int> measuring_;

    // A press: where, and the time it drags from; dragging once it moved far enough.
    std::optional<double> pressX_;
    std::int64_t anchorMs_ = 0;
    bool onLine_ = false;
    bool dragging_ = false;
    bool doubleClicked_ = false;
    // A single click sets the time once no double-click follows.
    QTimer clickTimer_;
    std::int64_t clickMs_ = 0;
};

} // namespace quillon
