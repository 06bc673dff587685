// The detail views of the page "Schnitt": the time field's line dragged and clicked onto frame
// starts, a double-click that plays without moving anything, and the place the view marks
// against the place the cut is planned at.
#include "app/CutDetailView.h"

#include <QSignalSpy>
#include <QtTest>

using namespace quillon;

namespace {

constexpr std::int64_t kFrameMs = 24;

// A minute of frames of 24 ms, equally loud.
std::shared_ptr<const TLevelTable> Minute() {
    auto levels = std::make_shared<TLevelTable>();
    for (std::int64_t ms = 0; ms < 60000; ms += kFrameMs) levels->Add(ms, 100.0);
    levels->SetEndMs(60000);
    return levels;
}

// A view 300 pixels wide of ±10 s around 30 s, its line at fieldMs.
struct TViewFixture {
    explicit TViewFixture(std::int64_t fieldMs) : View(QStringLiteral("Anfang")) {
        View.resize(300, 80);
        View.show();
        View.SetLevels(Minute(), {-60, 0});
        View.SetReachMs(10000);
        View.CentreOn(30000);
        Show(fieldMs);
        // As the page does: the line follows the time field.
        QObject::connect(&View, &TCutDetailView::TimePicked, &View,
                         [this](std::int64_t ms) { Show(ms); });
    }
    void Show(std::int64_t fieldMs) {
        TCutEdge edge;
        edge.FieldMs = fieldMs;
        View.ShowEdge(edge);
    }
    TCutDetailView View;
};

} // namespace

class CutDetailViewTest : public QObject {
    Q_OBJECT

private slots:
    void dragsTheLineByWholeFramesAndBack() {
        TViewFixture f(30000);
        QSignalSpy picked(&f.View, &TCutDetailView::TimePicked);
        const QPoint line(f.View.FieldX(), 40);
        QVERIFY(QTest::qWaitForWindowExposed(&f.View));
        QTest::mousePress(&f.View, Qt::LeftButton, {}, line);
        for (const int dx : {5, 23, 61, -40, -149}) {
            QTest::mouseMove(&f.View, line + QPoint(dx, 0));
            QVERIFY(!picked.isEmpty());
            const std::int64_t ms = picked.last().at(0).toLongLong();
            QVERIFY(ms % kFrameMs == 0);
            // 20 s across 300 pixels: within a frame of the pixels moved.
            QVERIFY(std::abs(ms - (30000 + dx * 20000 / 300)) <= kFrameMs / 2);
        }
        QTest::mouseMove(&f.View, line);
        QTest::mouseRelease(&f.View, Qt::LeftButton, {}, line);
        QCOMPARE(picked.last().at(0).toLongLong(), 30000);
        // A drag is no click: nothing more is set.
        const qsizetype count = picked.size();
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(picked.size(), count);
    }

    void clickSetsTheTimeAndDoubleClickPlaysWithoutMoving() {
        TViewFixture f(30000);
        QSignalSpy picked(&f.View, &TCutDetailView::TimePicked);
        QSignalSpy played(&f.View, &TCutDetailView::PlayFrom);
        // Pixel 75 of 300 is 25 s in; its middle 25.033 s is nearest to the frame at 25.032 s,
        // the middle of pixel 225 (35.033 s) to the one at 35.040 s.
        QTest::mouseClick(&f.View, Qt::LeftButton, {}, QPoint(75, 40));
        QVERIFY(picked.wait());
        QCOMPARE(picked.last().at(0).toLongLong(), 25032);
        QVERIFY(played.isEmpty());

        picked.clear();
        QTest::mouseDClick(&f.View, Qt::LeftButton, {}, QPoint(225, 40));
        QCOMPARE(played.size(), 1);
        QCOMPARE(played.last().at(0).toLongLong(), 35040);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QVERIFY(picked.isEmpty());
    }
};

QTEST_MAIN(CutDetailViewTest)
#include "test_cut_detail_view.moc"
