/*
 * Edits a play time as text while holding it in milliseconds. Typed text goes through
 * ParsePlayTime and becomes the value without being rewritten; steps, keys and callers go through
 * SetValue, which clamps and rewrites the text. When editing finishes, the text is set again from
 * the value, so the two agree.
 */
#include "app/TimeField.h"

#include "core/titles/Titles.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace quillon {

namespace {

constexpr std::int64_t kSecondMs = 1000;

} // namespace

std::optional<std::int64_t> ParsePlayTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:(\d{1,4}):)?(\d{1,2}):(\d{1,2})(?:[.,](\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // A part that was not typed is captured as empty text and reads as 0.
    const std::int64_t hours = m.captured(1).toLongLong();
    const std::int64_t minutes = m.captured(2).toLongLong();
    const std::int64_t seconds = m.captured(3).toLongLong();
    if (minutes >= 60 || seconds >= 60) return std::nullopt;
    // ".5" is half a second: the decimals are filled up to milliseconds.
    const std::int64_t ms = m.captured(4).leftJustified(3, u'0').toLongLong();
    // "1:02:03.5" gives 3723 seconds and 500 ms, so 3723500.
    return ((hours * 60 + minutes) * 60 + seconds) * kSecondMs + ms;
}

TTimeField::TTimeField(QWidget* parent) : QAbstractSpinBox(parent) {
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAccelerated(true);
    // textEdited comes from the user's edits alone; the setText in ShowValue does not lead back
    // here.
    connect(lineEdit(), &QLineEdit::textEdited, this, &TTimeField::TakeTypedText);
    connect(this, &QAbstractSpinBox::editingFinished, this, &TTimeField::ShowValue);
    ShowValue();
}

void TTimeField::SetValue(std::int64_t ms) {
    ms = std::clamp(ms, minMs_, std::max(minMs_, maxMs_));
    const bool changed = ms != ms_;
    // Value and text are both set before the signal, so a receiver reads the new state.
    ms_ = ms;
    ShowValue();
    if (changed) emit valueChanged(ms_);
}

void TTimeField::SetRange(std::int64_t minimum, std::int64_t maximum) {
    minMs_ = minimum;
    maxMs_ = std::max(minimum, maximum);
    // Clamps the present value to the new range: 8000 becomes 5000 under a maximum of 5000, and
    // valueChanged fires.
    SetValue(ms_);
}

void TTimeField::ShowValue() {
    const QString text = QString::fromStdString(TitleTimeText(ms_));
    // Setting the same text again would move the user's cursor for nothing.
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void TTimeField::TakeTypedText(const QString& text) {
    const std::optional<std::int64_t> ms = ParsePlayTime(text);
    if (!ms || *ms < minMs_ || *ms > maxMs_ || *ms == ms_) return;
    ms_ = *ms;
    emit valueChanged(ms_);
}

QSize TTimeField::sizeHint() const {
    ensurePolished();
    const QSize text(fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000 ")),
                     lineEdit()->sizeHint().height());
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this);
}

void TTimeField::stepBy(int steps) {
    SetValue(clock_.Step(ms_, steps));
    selectAll();
}

void TTimeField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // Handled before the base class, which would turn a page key into ten steps of stepBy.
        SetValue(ms_ + (event->key() == Qt::Key_PageUp ? kSecondMs : -kSecondMs));
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

QAbstractSpinBox::StepEnabled TTimeField::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (ms_ > minMs_) enabled |= StepDownEnabled;
    if (ms_ < maxMs_) enabled |= StepUpEnabled;
    return enabled;
}

QValidator::State TTimeField::validate(QString& input, int& /*pos*/) const {
    // A time out of range stays Intermediate, since further typing may bring it in; so does
    // "1:75", which ParsePlayTime refuses but which holds permitted characters.
    if (const std::optional<std::int64_t> ms = ParsePlayTime(input))
        return (*ms >= minMs_ && *ms <= maxMs_) ? QValidator::Acceptable : QValidator::Intermediate;
    static const QRegularExpression typing(QStringLiteral(R"(^[\d:.,\s]*$)"));
    return typing.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void TTimeField::fixup(QString& input) const {
    // Text left incomplete gives way to the last value taken.
    input = QString::fromStdString(TitleTimeText(ms_));
}

} // namespace quillon
