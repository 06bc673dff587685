#include "app/MainWindow.h"

#include "app/AudioPidDialog.h"
#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "app/OpeningSnapshot.h"
#include "app/RecordingFollower.h"
#include "app/RowSizeHeader.h"
#include "app/WidgetNames.h"
#include "app/WindowDialogs.h"
#include "core/files/TextFile.h"
#include "core/files/TextFileName.h"
#include "core/scan/Scan.h"
#include "core/text/RTPlusTable.h"
#include "core/text/Search.h"
#include "core/text/TextList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillon {

namespace {

// The designed sizes are those of a screen whose font line is 16 pixels high.
constexpr double kDesignLineHeight = 16.0;
constexpr int kDesignClientWidth = 649;
constexpr int kDesignClientHeight = 623;
constexpr int kMinimumHeight = 450;
// During a scan the window draws the progress bar at every fifth percent, and at every percent
// that comes 40 ms or more after the last drawing: a fast scan is not slowed by drawing, and a
// slow one shows each step.
constexpr int kProgressDrawStep = 5;
constexpr qint64 kProgressDrawMs = 40;

// The part of the file name from its last dot on, dot included; empty without a dot.
QString ExtractFileExt(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/')) return {};
    return path.mid(dot);
}

QString FileNameOnly(const QString& path) {
    return QFileInfo(path).fileName();
}

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A first line that names a recording by its full path: a drive path as written on Windows,
// or an absolute path.
bool IsFullPathLine(const QString& line) {
    return line.mid(1, 2) == QStringLiteral(":\\") || line.startsWith(u'/');
}

} // namespace

TfrmMain::TfrmMain(QString commandLineFile, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      commandLineFile_(std::move(commandLineFile)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quillon"));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = Named(new QTabWidget(central), "PageControl1");
    layout->addWidget(PageControl1, 1);
    ProgressBar = Named(new QProgressBar(central), "ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(20);
    lblLive = Named(new QLabel(QStringLiteral("Aufnahme läuft"), central), "lblLive");
    lblLive->setFixedHeight(20);
    lblLive->hide();
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(ProgressBar, 1);
    bottom->addWidget(lblLive);
    layout->addLayout(bottom);
    setCentralWidget(central);

    TabSheet1 = new TRdsPage(*this, Play, this);
    PageControl1->addTab(TabSheet1, QStringLiteral("RDS"));
    connect(TabSheet1, &TRdsPage::PopupMenuRequested, this, &TfrmMain::ShowPopupMenu);
    TabSheet3 = new TRTPlusPage(*this);
    PageControl1->addTab(TabSheet3, QStringLiteral("RT-Plus"));
    TabSheet2 = new TOptionsPage(*this);
    PageControl1->addTab(TabSheet2, QStringLiteral("Optionen"));
    TabSheet4 = new TCutPage(*this);
    PageControl1->addTab(TabSheet4, QStringLiteral("Schnitt"));
    // The preview gives way to the list's own playback.
    connect(TabSheet1, &TRdsPage::PlayClicked, TabSheet4, &TCutPage::StopPreview);
    CreatePopupMenu();
    ConnectPlayback();
    PageControl1->setCurrentWidget(TabSheet1);
    ConnectOptions();

    frmAudioPID = new TfrmAudioPID(this);

    FixSize();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreatePopupMenu() {
    PopupMenu = Named(new QMenu(this), "PopupMenu");
    pmSend = Named(PopupMenu->addAction(QStringLiteral("Sende an Filterliste")), "pmSend");
    N1 = Named(PopupMenu->addSeparator(), "N1");
    pmFront = Named(PopupMenu->addAction(QStringLiteral("Immer im Vordergrund")), "pmFront");
    pmFront->setCheckable(true);
    pmFront->setChecked(false);

    // Anywhere in the window where a control has no menu of its own.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowPopupMenu(mapToGlobal(pos)); });
}

void TfrmMain::ShowPopupMenu(const QPoint& globalPos) {
    PopupMenu->popup(globalPos);
}

void TfrmMain::FixSize() {
    // Scaled with the font like the designed window; never narrower than its controls need.
    const double scale = fontMetrics().height() / kDesignLineHeight;
    const int width = std::max(static_cast<int>(std::lround(kDesignClientWidth * scale)),
                               minimumSizeHint().width());
    const int height =
        std::max(static_cast<int>(std::lround(kDesignClientHeight * scale)), kMinimumHeight);
    setMinimumSize(width, kMinimumHeight);
    setMaximumWidth(width);
    resize(width, height);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (PlaybackEventFilter(watched, event)) return true;
    if (DropEventFilter(watched, event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

// ---- Opening a file

QString TfrmMain::TextFileNameFor(const QString& path) {
    const QString textFile = quillon::TextFileNameFor(path);
    // A file that has a text file switches btnPlay: on for a recording that can be played.
    if (!textFile.isEmpty()) TabSheet1->EnablePlay(IsAudioStreamFile(NativePath(path)));
    return textFile;
}

void TfrmMain::OpenFile(const QString& path) {
    opening_ = true;
    TOpeningSnapshot before(*this);
    RunGuarded(this, [&] {
        try {
            OpenFileSteps(path);
        } catch (...) {
            before.RestoreUnlessListShown();
            throw;
        }
    });
    opening_ = false;
    emit OpenFileFinished();
}

void TfrmMain::OpenFileSteps(const QString& path) {
    const bool restart = GraphRunning();
    if (restart) TabSheet1->btnPlayClick();

    const QString ext = ExtractFileExt(path);
    const bool recording = IsAudioStreamFile(NativePath(path)) || ext == QStringLiteral(".ts");
    if (!recording && ext != QStringLiteral(".txt")) return;
    StopFollowing(); // another file, or the same one anew

    TextFileName = TextFileNameFor(path);
    AudioFileName = path;

    if (recording) {
        bool scan = true;
        if (FileExists(TextFileName)) scan = AskRescan(this);
        if (!scan) {
            TabSheet1->EnableFilter(false);
            LoadTextFile(TextFileName);
            TabSheet1->ShowFileLabel(FileNameOnly(path));
        } else if (ext != QStringLiteral(".ts")) {
            ScanMpegAudioFile(path);
        } else {
            FindAudioPids(path);
            CentreOn(frmAudioPID, this);
            if (PidList.size() == 1)
                SelectedPid = PidList.front().Pid;
            else if (frmAudioPID->exec() == QDialog::Accepted)
                SelectedPid = frmAudioPID->SelectedPid();
            ScanTransportStreamFile(path);
        }
    } else if (path.contains(QStringLiteral(".rds.txt"))) {
        LoadTextFile(TextFileName); // first: a list that cannot be read changes nothing
        TabSheet1->EnableFilter(false);
        TabSheet3->ClearRTPlusTable();
        TabSheet3->ClearChoosers();
        const QString firstLine = TabSheet1->FirstListLine();

        // The recording lies beside the list, or the list's first line names it.
        const QString base = TextFileName.left(TextFileName.size() - 7);
        const auto beside =
            std::find_if(kRecordingEndings.begin(), kRecordingEndings.end(),
                         [&](const char* e) { return FileExists(base + QLatin1String(e)); });
        if (beside != kRecordingEndings.end()) {
            AudioFileName = base + QLatin1String(*beside);
        } else if (IsFullPathLine(firstLine)) {
            if (FileExists(firstLine)) AudioFileName = firstLine;
        } else {
            return;
        }
        if (IsAudioStreamFile(NativePath(AudioFileName))) TabSheet1->EnablePlay(true);
        TabSheet1->ShowFileLabel(FileNameOnly(AudioFileName));
    }

    TabSheet1->RepeatSearch();

    if (restart) TabSheet1->btnPlayClick();
}

// ---- Scanning

void TfrmMain::ScanMpegAudioFile(const QString& path) {
    TabSheet1->ShowFileName(FileNameOnly(path));
    // The records of the last scan stay until this one has succeeded.
    TRecordList records;
    // The loudness of the frames is not measured here: the page "Schnitt" has it measured in
    // the background when it needs it, so that opening costs no more than the scan.
    Duration =
        quillon::ScanMpegAudioFile(NativePath(path), records, ScanProgress(), &RecordingStamp);
    RecordList = std::move(records);
    ProgressBar->setValue(100);
    BuildTextList();
    StartFollowing(path, 0);
}

void TfrmMain::ScanTransportStreamFile(const QString& path) {
    TabSheet1->ShowFileName(FileNameOnly(path));
    TRecordList records;
    Duration = quillon::ScanTransportStreamFile(NativePath(path), SelectedPid, records,
                                                ScanProgress(), &RecordingStamp);
    RecordList = std::move(records);
    ProgressBar->setValue(100);
    BuildTextList();
    StartFollowing(path, SelectedPid);
}

TProgress TfrmMain::ScanProgress() {
    auto drawn = std::make_shared<QElapsedTimer>();
    return [this, drawn](int percent) {
        ProgressBar->setValue(percent);
        if (percent % kProgressDrawStep != 0 && drawn->isValid() &&
            drawn->elapsed() < kProgressDrawMs)
            return;
        drawn->start();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void TfrmMain::ShowCutProgress(int percent) {
    // A scan in progress owns the bar.
    if (!opening_) ProgressBar->setValue(percent);
}

void TfrmMain::FindAudioPids(const QString& path) {
    PidList = quillon::FindAudioPids(NativePath(path));
    frmAudioPID->SetPidList(PidList);
}

// ---- The text list

void TfrmMain::BuildTextList() {
    TabSheet3->ClearRTPlusTable();
    TabSheet1->EnableFilter(true);
    const TTextList list =
        quillon::BuildTextList(RecordList, TabSheet2->ReadOptions(), ToCore(AudioFileName));

    TabSheet3->ShowTypes(list.RTPlusTypesFound, list.ChooserItems);

    // The whole list in one call: one layout pass instead of one per line.
    TabSheet1->ShowList(FromCoreLines(list.Lines));
    TabSheet4->ShowTitles(RecordList, Duration, AudioFileName, SelectedPid, RecordingStamp);

    AutoSaveTextList(list, NativePath(TextFileName));
}

void TfrmMain::LoadTextFile(const QString& path) {
    TabSheet1->ShowList(FromCoreLines(quillon::LoadTextFile(NativePath(path))));
    TabSheet4->Clear(); // a saved list has no records to find titles in
}

} // namespace quillon
