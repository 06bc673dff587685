// The loudness of the page "Schnitt", measured in the background: not while the window opens a
// recording, but once the page is shown; another recording opened, or the window closed, while
// it is measured; and the same cut with the pause search before and after the loudness is in,
// as quillon-scan cuts.
#include "WindowTestSupport.h"

#include "app/LevelJob.h"
#include "app/LevelOverview.h"
#include "core/scan/Scan.h"
#include "core/titles/TitleCut.h"
#include "core/titles/Titles.h"
#include "tests/support/Songs.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quillon;
using namespace quillon::test;

namespace {

// Holds each measurement on its thread at its first percent until GoOn, or until the job is
// cancelled. Made before the window and ended after it, so that no job runs when the probe
// changes.
class THoldMeasurement {
public:
    THoldMeasurement() {
        TLevelJob::ProgressProbe = [this](int /*percent*/, const std::atomic<bool>& cancelled) {
            held_ = true;
            while (!resume_ && !cancelled)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~THoldMeasurement() { TLevelJob::ProgressProbe = nullptr; }
    // Waits, taking the window's events, until a measurement holds.
    bool Reached() {
        return QTest::qWaitFor([this] { return held_.load(); }, 10000);
    }
    void GoOn() { resume_ = true; }

private:
    std::atomic<bool> held_{false}, resume_{false};
};

// The files a folder holds, by name, with their bytes.
QMap<QString, QByteArray> FilesIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files[name] = ReadAll(QDir(folder).filePath(name));
    return files;
}

} // namespace

class LevelJobTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString songs, shorter;

private slots:
    void initTestCase() {
        qputenv("QUILLON_AUDIO_OUTPUT", "null");
        qputenv("QUILLON_INI", dir.filePath("Quillon.ini").toUtf8());
        songs = dir.filePath("songs.mp2");
        rdsgen::WriteMp2(songs.toStdString(), SongsProgram(), {90000, 0});
        shorter = dir.filePath("shorter.mp2");
        rdsgen::WriteMp2(shorter.toStdString(), SongsProgram(), {60000, 0});
    }

    void measuresOnceThePageIsShown() {
        THoldMeasurement hold;
        TfrmMain w;
        w.show();
        const TCutControls page(w);
        page.cbAlign->setChecked(true);
        w.OpenFile(songs);
        page.sgTitles->selectRow(1);
        // Opening measured nothing, and the page "RDS" needs no loudness.
        QTest::qWait(50);
        QVERIFY(!page.pbOverview->ShowsLevels());
        QVERIFY(!page.pbOverview->MeasuringPercent());

        ClickTab(w, "TabSheet4");
        QVERIFY(hold.Reached());
        QCOMPARE(page.pbOverview->MeasuringPercent(), 0);
        // Where the pause search cuts is not known yet.
        QVERIFY(!page.pbStart->MarkedCutMs());
        hold.GoOn();
        QVERIFY(page.WaitForLevels());
        QVERIFY(page.pbStart->MarkedCutMs());

        // "Aktualisieren" rebuilds the list from the same scan: the loudness stays.
        Find<QPushButton>(w, "btnFilter")->click();
        QVERIFY(page.pbOverview->ShowsLevels());
        QVERIFY(!page.pbOverview->MeasuringPercent());
    }

    void anotherRecordingOrTheWindowsEndStopsTheMeasurement() {
        THoldMeasurement hold;
        {
            TfrmMain w;
            w.show();
            const TCutControls page(w);
            ClickTab(w, "TabSheet4");
            w.OpenFile(songs);
            QVERIFY(hold.Reached());
            // The held job is cancelled; the shorter recording's own is held in turn.
            w.OpenFile(shorter);
            hold.GoOn();
            QVERIFY(page.WaitForLevels());
            QCOMPARE(page.pbOverview->Axis().ToMs, 60000);
            // No late signal of the first job brings its loudness back.
            QTest::qWait(50);
            QCOMPARE(page.pbOverview->Axis().ToMs, 60000);
        }
        THoldMeasurement again;
        TfrmMain w;
        w.show();
        ClickTab(w, "TabSheet4");
        w.OpenFile(songs);
        QVERIFY(again.Reached());
        // The window ends while the job holds: it is cancelled and waited for.
    }

    void cutsAtTheSamePointsBeforeAndAfterTheLoudnessIsIn() {
        THoldMeasurement hold;
        TfrmMain w;
        w.show();
        const TCutControls page(w);
        page.cbAlign->setChecked(true);
        page.seAlign->setValue(10);
        ClickTab(w, "TabSheet4");
        w.OpenFile(songs);
        QVERIFY(hold.Reached());

        ModalAnswerer answerer;
        QTemporaryDir before, after, cli;
        for (QTemporaryDir* out : {&before, &after}) {
            if (out == &after) {
                hold.GoOn();
                QVERIFY(page.WaitForLevels());
            }
            page.edFolder->setText(out->path());
            answerer.Then(ClickButton(QMessageBox::Ok));
            QVERIFY(Cut(page));
        }

        // As quillon-scan --cut --adjust 10 cuts: the scan's levels and places.
        TRecordList records;
        TScanFrames frames;
        const std::int64_t durationMs =
            ScanMpegAudioFile(songs.toStdString(), records, {}, nullptr, &frames);
        TCutOptions options;
        options.Folder = cli.path().toStdString();
        options.AdjustMs = 10000;
        options.Frames = &frames;
        TCutReport report;
        CutTitles(songs.toStdString(), FindTitles(records, durationMs), options, report);

        QCOMPARE(FilesIn(before.path()).size(), 3);
        QVERIFY(FilesIn(before.path()) == FilesIn(cli.path()));
        QVERIFY(FilesIn(after.path()) == FilesIn(cli.path()));
    }
};

QTEST_MAIN(LevelJobTest)
#include "test_level_job.moc"
