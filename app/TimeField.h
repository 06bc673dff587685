// A play time field "hh:mm:ss.zzz": typed, or stepped from one audio frame start to the next
// (arrows, wheel, the Up and Down keys) and by one second (Page Up, Page Down).
#pragma once

#include "core/audio/FrameClock.h"

#include <QAbstractSpinBox>

#include <cstdint>
#include <optional>

namespace quillon {

// The milliseconds of "h:mm:ss.zzz" (also "mm:ss" and fewer decimals, ',' for '.');
// none for other text or minutes and seconds of 60 and more.
std::optional<std::int64_t> ParsePlayTime(const QString& text);

class TTimeField : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit TTimeField(QWidget* parent = nullptr);

    std::int64_t Value() const { return ms_; }
    // Kept within the range; the text follows, valueChanged fires on a change.
    void SetValue(std::int64_t ms);
    void SetRange(std::int64_t minimum, std::int64_t maximum);
    std::int64_t Maximum() const { return maxMs_; }
    // The arrows step from one audio frame start to the next.
    void SetFrameClock(const TFrameClock& clock) { clock_ = clock; }
    const TFrameClock& FrameClock() const { return clock_; }

    // Wide enough for "hh:mm:ss.zzz" with the arrows.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void valueChanged(std::int64_t ms);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowValue();
    // Typed text that reads as a time within the range becomes the value at once.
    void TakeTypedText(const QString& text);

    std::int64_t ms_ = 0;
    std::int64_t minMs_ = 0;
    std::int64_t maxMs_ = 0;
    TFrameClock clock_;
};

} // namespace quillon
