// Times the window with a long recording: showing the list of 100 000 records, and marking
// 10 000 search hits with Enter in the search field (then once more, which first removes them);
// drawing the loudness overview of the page "Schnitt" for a 24-hour recording. Given
// recordings, also opening each one against the scan alone, and the loudness that the page
// "Schnitt" then measures in the background.
// Usage: bench_window [FILE.mp2|FILE.ts ...]
#include "app/LevelOverview.h"
#include "app/MainWindow.h"
#include "core/audio/LevelTable.h"
#include "core/rds/RdsData.h"
#include "core/scan/Scan.h"
#include "core/ts/AudioPids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kHitEvery = 10;

// A word of letters for a number, so that every text has a word of its own.
std::string Word(int n) {
    std::string word;
    do {
        word += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return word;
}

// Distinct texts that the designed filters keep, every tenth with the search word.
quillon::TRecordList LongRecording() {
    quillon::TRecordList records(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        auto& r = records[static_cast<std::size_t>(i)];
        r.PlayTime = static_cast<std::int64_t>(i) * 20000;
        r.RadioText = "Titel " + Word(i) + " von K\xfcnstler " + std::to_string(i % 977) +
                      (i % kHitEvery == 0 ? " Treffer" : "");
    }
    return records;
}

// 24 hours of Layer II frames (24 ms each): songs of four minutes with a second of near
// silence between them, their loudness varying from frame to frame.
std::shared_ptr<const quillon::TLevelTable> DayOfLevels() {
    constexpr std::int64_t kFrameMs = 24;
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    auto levels = std::make_shared<quillon::TLevelTable>();
    levels->Reserve(static_cast<std::size_t>(kDayMs / kFrameMs));
    for (std::int64_t ms = 0; ms < kDayMs; ms += kFrameMs) {
        const bool gap = ms % 240000 < 1000;
        const double swing = 1.0 + 0.5 * std::sin(static_cast<double>(ms) / 700.0);
        levels->Add(ms, gap ? 1e-4 : 200.0 * swing);
    }
    levels->SetEndMs(kDayMs);
    return levels;
}

// Enter in the search field, as the user presses it.
void PressEnter(QWidget* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
}

double Milliseconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The CPU time of this thread in ms: the opening's own cost, whatever else the machine does.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Opening the recording in the window (the PID dialog answered with its first PID) against
// the scan of its records alone, medians of interleaved rounds with the page cache warm; then
// how long the page "Schnitt" takes to show the loudness once it is shown.
void BenchOpening(quillon::TfrmMain& w, const QString& path) {
    constexpr int kRounds = 5;
    const std::string native = path.toStdString();
    const bool ts = path.endsWith(QStringLiteral(".ts"));
    const std::uint16_t pid = ts ? quillon::FindAudioPids(native).front().Pid : 0;
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(0);
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (auto* ok = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("btnOK")) : nullptr)
            ok->click();
    });
    answer.start();
    std::vector<double> scans, openings, scanCpus, openingCpus;
    QElapsedTimer t;
    for (int r = 0; r < kRounds; ++r) {
        t.start();
        double cpu = ThreadCpuMs();
        w.OpenFile(path);
        QApplication::processEvents();
        openings.push_back(Milliseconds(t));
        openingCpus.push_back(ThreadCpuMs() - cpu);
        quillon::TRecordList records;
        t.restart();
        cpu = ThreadCpuMs();
        if (ts)
            quillon::ScanTransportStreamFile(native, pid, records);
        else
            quillon::ScanMpegAudioFile(native, records);
        scans.push_back(Milliseconds(t));
        scanCpus.push_back(ThreadCpuMs() - cpu);
    }
    const double scan = Median(scans), opening = Median(openings);
    const double scanCpu = Median(scanCpus), openingCpu = Median(openingCpus);
    std::printf("window: opening %-11s %7.1f ms (CPU %7.1f ms), the scan alone %7.1f ms (CPU "
                "%7.1f ms): %+5.1f %% wall, %+5.1f %% CPU\n",
                qPrintable(path.section(u'/', -1)), opening, openingCpu, scan, scanCpu,
                100 * (opening - scan) / scan, 100 * (openingCpu - scanCpu) / scanCpu);
    const auto* overview = w.findChild<quillon::TLevelOverview*>(QStringLiteral("pbOverview"));
    // The window's thread waits in its event loop, as it does for a user.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (overview->ShowsLevels() || t.elapsed() > 60000) loop.quit();
    });
    poll.start(5);
    t.restart();
    const double cpu = ThreadCpuMs();
    pages->setCurrentIndex(3);
    loop.exec();
    std::printf("window: the page \"Schnitt\" shows its loudness after %7.1f ms (the window's "
                "own CPU meanwhile %5.1f ms)\n",
                Milliseconds(t), ThreadCpuMs() - cpu);
    pages->setCurrentIndex(0);
}

} // namespace

namespace quillon {

// The list build on more records than a recording of a bench's size could hold.
struct TWindowBench {
    static void BuildTextList(TfrmMain& w, TRecordList records) {
        w.RecordList = std::move(records);
        w.BuildTextList();
    }
};

} // namespace quillon

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillon::TfrmMain w;
    w.show();
    QApplication::processEvents();

    auto* list = w.findChild<QPlainTextEdit*>(QStringLiteral("RichEdit"));
    auto* search = w.findChild<QLineEdit*>(QStringLiteral("edSearch"));
    auto* hitCount = w.findChild<QLabel*>(QStringLiteral("lblAnz"));

    quillon::TRecordList records = LongRecording();
    QElapsedTimer t;
    t.start();
    quillon::TWindowBench::BuildTextList(w, std::move(records));
    QApplication::processEvents();
    const double build = Milliseconds(t);
    const int lines = list->document()->blockCount();

    search->setText(QStringLiteral("treffer"));
    t.restart();
    PressEnter(search);
    QApplication::processEvents();
    const double mark = Milliseconds(t);
    const int hits = hitCount->text().section(u' ', 0, 0).toInt();

    t.restart();
    PressEnter(search);
    QApplication::processEvents();
    const double remark = Milliseconds(t);

    // The overview strip as wide as the page "Schnitt" shows it.
    const auto day = DayOfLevels();
    quillon::TLevelOverview overview;
    overview.resize(w.width(), overview.sizeHint().height());
    QImage picture(overview.size(), QImage::Format_ARGB32_Premultiplied);
    t.restart();
    overview.SetRecording(day, day->EndMs(), {});
    overview.render(&picture);
    const double overviewFirst = Milliseconds(t);
    t.restart();
    overview.SetPlayPosition(day->EndMs() / 2);
    overview.render(&picture);
    const double overviewAgain = Milliseconds(t);

    std::printf("window: list of %d records shown (%d lines)        %8.1f ms\n", kRecords, lines,
                build);
    std::printf("window: %d search hits marked                       %8.1f ms\n", hits, mark);
    std::printf("window: same search again (marks removed, set again) %8.1f ms\n", remark);
    std::printf("window: overview of 24 h (%zu frames, %d px) drawn  %8.1f ms\n", day->Size(),
                overview.width(), overviewFirst);
    std::printf("window: overview drawn again (preview line moved)  %8.1f ms\n", overviewAgain);

    for (int i = 1; i < argc; ++i) BenchOpening(w, QString::fromLocal8Bit(argv[i]));
    return 0;
}
