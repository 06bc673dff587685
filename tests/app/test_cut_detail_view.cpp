// The pictures of the page "Schnitt": the time field's line dragged and clicked onto frame
// starts, a double-click that plays without moving anything, the place a view marks against
// the place the cut is planned at and cut at, the overview's click and preview line, and the
// page at its designed size and its smallest height (with its screenshot for the README).
#include "WindowTestSupport.h"

#include "app/CutDetailView.h"
#include "app/LevelOverview.h"
#include "app/TimeField.h"
#include "core/audio/AudioFramer.h"
#include "core/scan/Scan.h"
#include "core/titles/CutPoints.h"
#include "core/titles/Titles.h"
#include "tests/support/Songs.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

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

constexpr std::int64_t kSongsMs = 90000;

// The window with the songs of tests/support/Songs.h on its page "Schnitt", the second song
// (RT+ sent at 33.6 s, after a pause from 30.0 to 30.6 s) selected, the pause search on.
struct TSongsPage {
    explicit TSongsPage(const QString& recording) : Page(Window) {
        Window.show();
        Window.OpenFile(recording);
        Window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(3);
        Page.cbAlign->setChecked(true);
        Page.seAlign->setValue(10);
        Page.sgTitles->selectRow(1);
        Measured = Page.WaitForLevels();
    }
    TfrmMain Window;
    TCutControls Page;
    bool Measured = false;
};

// The frames of an MPEG audio file, in play order.
std::vector<TAudioFrame> FramesOf(const QByteArray& bytes) {
    std::vector<TAudioFrame> frames;
    TAudioFramer framer;
    framer.OnFrame = [&frames](const TAudioFrame& f) { frames.push_back({nullptr, f.Length}); };
    framer.Input(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size()));
    return frames;
}

// The cut points that "Schneiden" plans for titles of the recording, from a scan of its own.
std::vector<TCutPoint> Plan(const QString& recording, const TTitleList& titles,
                            std::int64_t adjustMs) {
    TRecordList records;
    TScanFrames frames;
    ScanMpegAudioFile(recording.toStdString(), records, {}, nullptr, &frames);
    return PlanCuts(titles, adjustMs, frames.Levels);
}

// The titles as a fresh scan finds them.
TTitleList FoundTitles(const QString& recording) {
    TRecordList records;
    const std::int64_t durationMs = ScanMpegAudioFile(recording.toStdString(), records);
    return FindTitles(records, durationMs);
}

} // namespace

class CutDetailViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString songs;

private slots:
    void initTestCase() {
        qputenv("QUILLON_AUDIO_OUTPUT", "null");
        qputenv("QUILLON_INI", dir.filePath("Quillon.ini").toUtf8());
        songs = dir.filePath("songs.mp2");
        rdsgen::WriteMp2(songs.toStdString(), SongsProgram(), {kSongsMs, 0});
    }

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

    void pageLineFollowsTheFieldAndDraggingMovesItByWholeFrames() {
        TSongsPage p(songs);
        QVERIFY(p.Measured);
        const TCutControls& page = p.Page;
        const std::int64_t start = page.seStart->Value();
        QCOMPARE(start, FoundTitles(songs)[1].Start);
        const QPoint line(page.pbStart->FieldX(), page.pbStart->height() / 2);
        QVERIFY(line.x() > 0 && line.x() < page.pbStart->width());

        QTest::mousePress(page.pbStart, Qt::LeftButton, {}, line);
        for (const int dx : {30, -45}) {
            QTest::mouseMove(page.pbStart, line + QPoint(dx, 0));
            const std::int64_t moved = page.seStart->Value();
            QVERIFY(moved != start);
            QCOMPARE(moved % kFrameMs, 0);
            QCOMPARE(page.Titles()[1].Start, moved);
            // The line stays under the mouse.
            QVERIFY(std::abs(page.pbStart->FieldX() - (line.x() + dx)) <= 1);
        }
        QTest::mouseMove(page.pbStart, line);
        QTest::mouseRelease(page.pbStart, Qt::LeftButton, {}, line);
        QCOMPARE(page.seStart->Value(), start);

        // The line follows the field, a frame at a time.
        page.seStart->setFocus();
        QTest::keyClick(page.seStart, Qt::Key_Up);
        QCOMPARE(page.seStart->Value(), start + kFrameMs);
        QCOMPARE(page.pbStart->FieldX(),
                 static_cast<int>(std::floor(page.pbStart->Axis().X(start + kFrameMs))));
    }

    void marksWhereThePauseSearchCuts() {
        TSongsPage p(songs);
        QVERIFY(p.Measured);
        const TCutControls& page = p.Page;
        const TTitleList titles = FoundTitles(songs);
        const std::vector<TCutPoint> plan = Plan(songs, titles, 10000);
        // The start moves into the pause before the song, the place the cut plans.
        const std::optional<std::int64_t> start = page.pbStart->MarkedCutMs();
        QVERIFY(start && *start >= 30000 && *start <= 30600);
        QCOMPARE(*start, FindCutPoint(plan, titles[1].Start)->Cut);
        QCOMPARE(page.pbEnd->MarkedCutMs(), FindCutPoint(plan, titles[1].End)->Cut);

        // The views compute with the checked rows: without the first row, its end no longer
        // holds the start back, and an unchecked row is not cut at all.
        page.sgTitles->item(0, 0)->setCheckState(Qt::Unchecked);
        const TTitleList rest(titles.begin() + 1, titles.end());
        QCOMPARE(page.pbStart->MarkedCutMs(),
                 FindCutPoint(Plan(songs, rest, 10000), titles[1].Start)->Cut);
        page.sgTitles->item(1, 0)->setCheckState(Qt::Unchecked);
        QVERIFY(!page.pbStart->MarkedCutMs() && !page.pbEnd->MarkedCutMs());
        page.sgTitles->item(1, 0)->setCheckState(Qt::Checked);

        // Without the pause search the cut is the field's time.
        page.cbAlign->setChecked(false);
        QCOMPARE(page.pbStart->MarkedCutMs(), titles[1].Start);
    }

    void anEdgePlacedByHandIsCutExactlyThere() {
        TSongsPage p(songs);
        QVERIFY(p.Measured);
        const TCutControls& page = p.Page;
        // Stepped by a frame: the pause search no longer moves the start.
        page.seStart->setFocus();
        QTest::keyClick(page.seStart, Qt::Key_Up);
        const TTitleList titles = FoundTitles(songs);
        const std::int64_t placed = page.seStart->Value();
        QCOMPARE(placed, titles[1].Start + kFrameMs);
        QCOMPARE(page.pbStart->MarkedCutMs(), placed);
        // The end still moves.
        const std::vector<TCutPoint> plan = Plan(songs, titles, 10000);
        QCOMPARE(page.pbEnd->MarkedCutMs(), FindCutPoint(plan, titles[1].End)->Cut);

        // The cut's file of the song starts there: it holds the frames from the placed start
        // to the planned end.
        for (int r : {0, 2}) page.sgTitles->item(r, 0)->setCheckState(Qt::Unchecked);
        QTemporaryDir out;
        page.edFolder->setText(out.path());
        ModalAnswerer answerer;
        answerer.Then(ClickButton(QMessageBox::Ok));
        QVERIFY(Cut(page));
        const QStringList files = QDir(out.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const std::size_t frames = FramesOf(ReadAll(out.filePath(files.front()))).size();
        QCOMPARE(static_cast<std::int64_t>(frames) * kFrameMs, *page.pbEnd->MarkedCutMs() - placed);
    }

    void doubleClickPlaysFromThereAndTheOverviewShowsWhere() {
        TSongsPage p(songs);
        QVERIFY(p.Measured);
        const TCutControls& page = p.Page;
        const std::int64_t start = page.seStart->Value();
        const QPoint at(page.pbStart->width() / 4, page.pbStart->height() / 2);
        QTest::mouseDClick(page.pbStart, Qt::LeftButton, {}, at);
        QVERIFY(page.PreviewGraph() && page.PreviewGraph()->State() == 2);
        const std::int64_t fromMs = page.pbStart->Axis().Ms(at.x());
        QVERIFY(std::abs(page.PreviewGraph()->GetPosition() * 1000 - static_cast<double>(fromMs)) <
                100);
        QTRY_VERIFY(page.pbOverview->PlayPositionMs().value_or(0) > fromMs);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(page.seStart->Value(), start);

        // The line goes when the preview has played its five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!page.pbOverview->PlayPositionMs(), 15000);

        // A click on the overview selects the title there.
        const TTimeAxis axis = page.pbOverview->Axis();
        const int third = static_cast<int>(axis.X(80000));
        QTest::mouseClick(page.pbOverview, Qt::LeftButton, {}, QPoint(third, 10));
        QCOMPARE(page.sgTitles->selectedRanges().front().topRow(), 2);
        QCOMPARE(page.seStart->Value(), page.Titles()[2].Start);
    }

    // The page at the window's designed size and at its smallest height, light and dark; the
    // first one is the screenshot of the README when QUILLON_SCREENSHOT names a file.
    void pageOnTheDemoRecording() {
        TfrmMain w;
        w.show();
        w.OpenFile(QStringLiteral(QUILLON_DEMO_MP2));
        w.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(3);
        const TCutControls page(w);
        page.sgTitles->selectRow(1);
        QVERIFY(page.WaitForLevels());
        const QSize designed = w.size();
        for (const int height : {designed.height(), w.minimumHeight()}) {
            w.resize(designed.width(), height);
            QTest::qWait(20);
            for (QWidget* picture :
                 std::initializer_list<QWidget*>{page.pbOverview, page.pbStart, page.pbEnd}) {
                QVERIFY(picture->isVisible());
                QVERIFY(picture->height() >= picture->minimumSizeHint().height());
                QVERIFY(picture->width() >= picture->minimumSizeHint().width());
            }
            // Under the table, the views side by side under the time fields.
            QVERIFY(page.pbOverview->y() >= page.sgTitles->geometry().bottom());
            QVERIFY(page.pbStart->y() > page.seEnd->geometry().bottom());
            QCOMPARE(page.pbStart->y(), page.pbEnd->y());
            QVERIFY(page.pbStart->geometry().right() < page.pbEnd->x());
            // The table keeps room for its header and two rows.
            QVERIFY(page.sgTitles->height() >
                    3 * page.sgTitles->verticalHeader()->defaultSectionSize());
        }
        w.resize(designed);
        QTest::qWait(20);
        if (const QByteArray path = qgetenv("QUILLON_SCREENSHOT"); !path.isEmpty())
            QVERIFY(w.grab().save(QString::fromLocal8Bit(path)));
    }
};

QTEST_MAIN(CutDetailViewTest)
#include "test_cut_detail_view.moc"
