// The arithmetic of the pictures on the page "Schnitt": play time to pixel and back at both
// ends of an axis, snapping to frame starts, the loudness of each pixel column, and colours
// that stand out from the background on a light and a dark palette.
#include "app/CutViewColours.h"
#include "app/LevelColumns.h"
#include "app/TimeAxis.h"

#include <QApplication>
#include <QStyle>
#include <QtTest>

#include <cmath>

using namespace quillon;

namespace {

// Frames of 24 ms from firstMs on, one level each (in dB: energies of 10^(dB/10)).
TLevelTable Frames(std::int64_t firstMs, std::initializer_list<double> db, std::int64_t endMs) {
    TLevelTable levels;
    std::int64_t at = firstMs;
    for (const double level : db) {
        levels.Add(at, std::pow(10.0, level / 10.0));
        at += 24;
    }
    levels.SetEndMs(endMs);
    return levels;
}

// The contrast of two colours as WCAG defines it: 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::Link, QColor(0x5a, 0xa8, 0xf0));
    return p;
}

} // namespace

class TimeAxisTest : public QObject {
    Q_OBJECT

private slots:
    void mapsTimeAndPixelsAtBothEnds() {
        const struct {
            TTimeAxis axis;
            const char* what;
        } cases[] = {
            {{0, 24LL * 3600 * 1000, 568}, "a day across the overview"},
            {{52000, 72000, 277}, "twenty seconds across a detail view"},
            {{-10000, 10000, 300}, "a detail view before the recording's start"},
            {{0, 3, 1000}, "fewer milliseconds than pixels"},
        };
        for (const auto& c : cases) {
            const TTimeAxis& a = c.axis;
            QVERIFY2(a.X(a.FromMs) == 0.0, c.what);
            QVERIFY2(a.X(a.ToMs) == a.Width, c.what);
            QVERIFY2(a.Ms(0) == a.FromMs && a.Ms(a.Width) == a.ToMs, c.what);
            // Outside the axis the time stays at its ends.
            QVERIFY2(a.Ms(-7) == a.FromMs && a.Ms(a.Width + 7) == a.ToMs, c.what);
            QVERIFY2(a.ColumnStartMs(0) == a.FromMs && a.ColumnStartMs(a.Width) == a.ToMs, c.what);
            // The time picked in the middle of a pixel lies in that pixel's column, and a
            // column's first time is drawn within the column.
            for (int x = 0; x < a.Width; ++x) {
                const std::int64_t ms = a.Ms(x + 0.5);
                QVERIFY2(a.ColumnStartMs(x) <= ms && ms <= a.ColumnStartMs(x + 1), c.what);
                QVERIFY2(a.X(a.ColumnStartMs(x)) <= x + 1e-9, c.what);
                QVERIFY2(a.X(a.ColumnStartMs(x)) > x - 1.0 / a.MsPerPixel() - 1e-9, c.what);
            }
        }
    }

    void snapsToTheNearestFrameStart() {
        // Frames at 0, 24, 48, 72, 96; the recording ends at 100.
        const TLevelTable levels = Frames(0, {-10, -10, -10, -10, -10}, 100);
        const struct {
            std::int64_t ms, frameStart;
        } cases[] = {
            {-5, 0},  {0, 0},   {11, 0},  {12, 0}, // as near to 0 as to 24: the earlier
            {13, 24}, {47, 48}, {96, 96}, {98, 96}, {99, 100}, {100, 100},
        };
        for (const auto& c : cases)
            QVERIFY2(NearestFrameStart(levels, c.ms) == c.frameStart,
                     qPrintable(QString::number(c.ms)));
        QCOMPARE(NearestFrameStart(TLevelTable(), 1234), 1234);
    }

    void findsTheLoudnessOfEachColumn() {
        // Frames of 24 ms from 48 ms on: -30, -10, -50, -20 dB; the recording ends at 144.
        const TLevelTable levels = Frames(48, {-30, -10, -50, -20}, 144);

        // 12 ms per column: every frame fills two columns; before the first frame and after
        // the end nothing plays.
        const std::vector<TColumnLevel> fine = ColumnLevels(levels, {24, 168, 12});
        const double expected[] = {NAN, NAN, -30, -30, -10, -10, -50, -50, -20, -20, NAN, NAN};
        QCOMPARE(fine.size(), std::size(expected));
        for (std::size_t c = 0; c < fine.size(); ++c) {
            QCOMPARE(fine[c].Empty, std::isnan(expected[c]));
            if (fine[c].Empty) continue;
            QVERIFY(std::abs(fine[c].MinDb - expected[c]) < 0.01);
            QVERIFY(std::abs(fine[c].MaxDb - expected[c]) < 0.01);
        }

        // 48 ms per column: a column holds the quietest and the loudest of its frames, also
        // of a frame that started before it and still plays.
        const std::vector<TColumnLevel> coarse = ColumnLevels(levels, {60, 156, 2});
        QVERIFY(std::abs(coarse[0].MinDb - -50) < 0.01 && std::abs(coarse[0].MaxDb - -10) < 0.01);
        QVERIFY(std::abs(coarse[1].MinDb - -50) < 0.01 && std::abs(coarse[1].MaxDb - -20) < 0.01);

        // The range of the whole recording reaches down from its loudest frame.
        const TLevelRange range = LevelRangeOf(ColumnLevels(levels, {0, 144, 1}));
        QVERIFY(std::abs(range.TopDb - -10) < 0.01);
        QCOMPARE(range.Height(range.TopDb), 1.0);
        QCOMPARE(range.Height(kLevelFloorDb), 0.0);
    }

    void coloursStandOutOnLightAndDarkPalettes() {
        const struct {
            QPalette palette;
            const char* what;
        } cases[] = {
            {QApplication::style()->standardPalette(), "light"},
            {DarkPalette(), "dark"},
        };
        for (const auto& c : cases) {
            const TCutViewColours k = TCutViewColours::From(c.palette);
            // What a selected span shows over the background and over the loudness.
            const QColor selected = OverColour(k.Selected, k.Background);
            const QColor selectedLevel = OverColour(k.Selected, k.LevelQuiet);
            // Lines and captions: well readable on the background, the loudness and a span.
            for (const QColor& line : {k.Text, k.Cut, k.Play, k.Edge})
                QVERIFY2(Contrast(line, k.Background) >= 3.0, c.what);
            QVERIFY2(Contrast(k.Text, k.LevelQuiet) >= 3.0, c.what);
            QVERIFY2(Contrast(k.Text, selected) >= 3.0, c.what);
            QVERIFY2(Contrast(k.Text, selectedLevel) >= 3.0, c.what);
            // The loudness stands out, within a span too, in two tones.
            QVERIFY2(Contrast(k.LevelQuiet, k.Background) >= 2.0, c.what);
            QVERIFY2(Contrast(selectedLevel, selected) >= 1.5, c.what);
            QVERIFY2(Contrast(k.LevelLoud, k.LevelQuiet) >= 1.3, c.what);
            // Spans and the quiet stretch tint what lies below them visibly.
            QVERIFY2(Contrast(OverColour(k.Title, k.Background), k.Background) >= 1.1, c.what);
            QVERIFY2(Contrast(selected, OverColour(k.Title, k.Background)) >= 1.2, c.what);
            QVERIFY2(Contrast(OverColour(k.Quiet, k.Background), k.Background) >= 1.1, c.what);
        }
    }
};

QTEST_MAIN(TimeAxisTest)
#include "test_time_axis.moc"
