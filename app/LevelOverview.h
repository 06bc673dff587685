// The strip under the titles of the page "Schnitt": the loudness of the whole recording, the
// titles as spans (checked ones filled, the selected one highlighted), a tick for every RT+
// record and the position of a preview. A click selects the title at that place.
#pragma once

#include "app/LevelColumns.h"
#include "core/audio/LevelTable.h"
#include "core/titles/Titles.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

class TLevelOverview : public QWidget {
    Q_OBJECT

public:
    explicit TLevelOverview(QWidget* parent = nullptr);

    // A recording: its levels (none: the strip shows no loudness), its play time and the times
    // of its records with RT+.
    void SetRecording(std::shared_ptr<const TLevelTable> levels, std::int64_t durationMs,
                      std::vector<std::int64_t> rtPlusMs);
    // The range of the recording's levels, which the strip spans: found in the same pass over
    // the frames as the loudness of the strip's columns.
    TLevelRange LevelRange() const { return range_; }
    // The rows of the page, whether each is checked, and the selected one (-1: none).
    void SetTitles(const TTitleList& titles, const std::vector<bool>& checked, int selected);
    // A preview plays at ms; none: no preview plays.
    void SetPlayPosition(std::optional<std::int64_t> ms);
    std::optional<std::int64_t> PlayPositionMs() const { return playMs_; }
    // The loudness is being measured, this far in percent; none: it is not.
    void SetMeasuring(std::optional<int> percent);
    std::optional<int> MeasuringPercent() const { return measuring_; }
    // The strip shows the loudness of at least one frame.
    bool ShowsLevels() const { return levels_ && !levels_->Empty(); }

    // The time axis across the strip as it is drawn now.
    TTimeAxis Axis() const;
    // The row whose span holds ms, the one starting last when several do; -1 for none.
    int TitleAt(std::int64_t ms) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click on the span of this row.
    void TitleClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The loudness of each column, found once per width and recording.
    void FindColumns();
    // The loudness drawn once per size, palette and recording; the rest is drawn over it.
    void DrawLevels();
    QRect LevelArea() const;

    std::shared_ptr<const TLevelTable> levels_;
    std::vector<TColumnLevel> columns_;
    TLevelRange range_;
    std::int64_t durationMs_ = 0;
    std::vector<std::int64_t> rtPlusMs_;
    TTitleList titles_;
    std::vector<bool> checked_;
    int selected_ = -1;
    std::optional<std::int64_t> playMs_;
    std::optional<int> measuring_;
    QImage levelImage_; // null: to be drawn
};

} // namespace quillon
