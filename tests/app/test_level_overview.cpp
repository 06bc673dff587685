// The overview strip of the page "Schnitt": a click selects the title at that place, from the
// first pixel to the last, and none where no title plays.
#include "app/LevelOverview.h"

#include <QSignalSpy>
#include <QtTest>

using namespace quillon;

class LevelOverviewTest : public QObject {
    Q_OBJECT

private slots:
    void clickSelectsTheTitleThere() {
        // Three minutes; titles from 0 to 1:00, 1:10 to 2:00 and, inside it, 1:30 to 1:40 (a
        // row added by hand), and 2:00 to the end.
        auto levels = std::make_shared<TLevelTable>();
        for (std::int64_t ms = 0; ms < 180000; ms += 24) levels->Add(ms, 10.0);
        levels->SetEndMs(180000);
        TTitleList titles(4);
        titles[0].Start = 0, titles[0].End = 60000;
        titles[1].Start = 70000, titles[1].End = 120000;
        titles[2].Start = 90000, titles[2].End = 100000;
        titles[3].Start = 120000, titles[3].End = 180000;

        TLevelOverview overview;
        overview.resize(600, 40);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        overview.SetRecording(levels, 180000, {3000, 73000});
        overview.SetTitles(titles, {true, false, true, true}, 1);
        QSignalSpy clicked(&overview, &TLevelOverview::TitleClicked);
        const struct {
            int x;
            int row; // -1: no title
        } cases[] = {
            {0, 0},    // the recording's first pixel
            {199, 0},  // 59.75 s
            {200, -1}, // 1:00 to 1:10 holds no title
            {233, 1},  // 1:10, an unchecked row
            {310, 2},  // 1:33 lies in two rows: the one that starts later
            {400, 3},  // 2:00
            {599, 3},  // the recording's last pixel
        };
        for (const auto& c : cases) {
            clicked.clear();
            QTest::mouseClick(&overview, Qt::LeftButton, {}, QPoint(c.x, 20));
            QCOMPARE(clicked.isEmpty() ? -1 : clicked.last().at(0).toInt(), c.row);
        }
    }
};

QTEST_MAIN(LevelOverviewTest)
#include "test_level_overview.moc"
