#include "app/MainWindow.h"

#include "app/AudioPidDialog.h"
#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "app/OpeningSnapshot.h"
#include "app/RowSizeHeader.h"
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

namespace quillon {

namespace {

// The designed sizes are those of a screen whose font line is 16 pixels high.
constexpr double kDesignLineHeight = 16.0;
constexpr int kDesignClientWidth = 649;
constexpr int kDesignClientHeight = 623;
constexpr int kDesignGridColumnWidth = 190;
constexpr int kMinimumHeight = 450;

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

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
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
    layout->addWidget(ProgressBar);
    setCentralWidget(central);

    CreateRdsPage();
    CreateRTPlusPage();
    TabSheet2 = new TOptionsPage(*this);
    PageControl1->addTab(TabSheet2, QStringLiteral("Optionen"));
    TabSheet4 = new TCutPage(*this);
    PageControl1->addTab(TabSheet4, QStringLiteral("Schnitt"));
    // The preview gives way to the list's own playback.
    connect(btnPlay, &QPushButton::clicked, TabSheet4, &TCutPage::StopPreview);
    CreatePopupMenu();
    ConnectPlayback();
    PageControl1->setCurrentWidget(TabSheet1);
    ConnectOptions();

    OpenDialog = Named(new QFileDialog(this), "OpenDialog");
    OpenDialog->setNameFilter(QStringLiteral("mp2 Audiodatei (*.mp2)"));
    SaveDialog = Named(new QFileDialog(this), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));

    frmAudioPID = new TfrmAudioPID(this);

    FixSize();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateRdsPage() {
    TabSheet1 = Named(new QWidget, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("RDS"));

    btnOpen = Named(new QPushButton(QStringLiteral("Öffnen"), TabSheet1), "btnOpen");
    btnSave = Named(new QPushButton(QStringLiteral("Speichern"), TabSheet1), "btnSave");
    btnSaveAs = Named(new QPushButton(QStringLiteral("Speichern als"), TabSheet1), "btnSaveAs");
    btnFilter = Named(new QPushButton(QStringLiteral("Aktualisieren"), TabSheet1), "btnFilter");
    btnFilter->setEnabled(false);
    btnPlay = Named(new QPushButton(QStringLiteral("Abspielen"), TabSheet1), "btnPlay");
    btnPlay->setEnabled(false);
    btnClose = Named(new QPushButton(QStringLiteral("Schließen"), TabSheet1), "btnClose");

    lblFile = Named(new QLabel(TabSheet1), "lblFile");
    lblFile->setTextFormat(Qt::PlainText);
    // A long name is cut by the label; its tooltip shows it in full.
    lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    RichEdit = Named(new QPlainTextEdit(TabSheet1), "RichEdit");
    RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);

    edSearch = Named(new QLineEdit(TabSheet1), "edSearch");
    edSearch->installEventFilter(this);
    lblAnz = Named(new QLabel(QStringLiteral("0 Fundstellen"), TabSheet1), "lblAnz");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnOpen, btnSave, btnSaveAs, btnFilter, btnPlay}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* search = new QHBoxLayout;
    search->addWidget(edSearch, 3);
    search->addWidget(lblAnz, 2);

    auto* page = new QVBoxLayout(TabSheet1);
    page->addLayout(buttons);
    page->addWidget(lblFile);
    page->addWidget(RichEdit, 1);
    page->addLayout(search);

    connect(btnOpen, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMain::btnSaveClick);
    connect(btnSaveAs, &QPushButton::clicked, this, &TfrmMain::btnSaveAsClick);
    connect(btnFilter, &QPushButton::clicked, this, &TfrmMain::btnFilterClick);
    connect(btnPlay, &QPushButton::clicked, this, &TfrmMain::btnPlayClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(RichEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowPopupMenu(RichEdit->mapToGlobal(pos)); });
}

void TfrmMain::CreateRTPlusPage() {
    TabSheet3 = Named(new QWidget, "TabSheet3");
    PageControl1->addTab(TabSheet3, QStringLiteral("RT-Plus"));

    const double scale = fontMetrics().height() / kDesignLineHeight;
    const int columnWidth = static_cast<int>(std::lround(kDesignGridColumnWidth * scale));

    ComboBox1 = Named(new QComboBox(TabSheet3), "ComboBox1");
    ComboBox2 = Named(new QComboBox(TabSheet3), "ComboBox2");
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setFixedWidth(columnWidth);
        box->setMaxVisibleItems(20);
    }

    StringGrid1 = Named(new QTableWidget(1, 3, TabSheet3), "StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->setVerticalHeader(new TRowSizeHeader(StringGrid1));
    StringGrid1->setShowGrid(true);
    for (int c = 0; c < 3; ++c) StringGrid1->setColumnWidth(c, columnWidth);

    // The choosers stand above the columns they fill.
    auto* choosers = new QHBoxLayout;
    choosers->setSpacing(0);
    choosers->addSpacing(columnWidth + StringGrid1->frameWidth() +
                         StringGrid1->verticalHeader()->sizeHint().width());
    choosers->addWidget(ComboBox1);
    choosers->addWidget(ComboBox2);
    choosers->addStretch(1);

    auto* page = new QVBoxLayout(TabSheet3);
    page->addLayout(choosers);
    page->addWidget(StringGrid1, 1);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmMain::RTPUpdateClick);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TfrmMain::RTPUpdateClick);
}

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
    if (watched == edSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            char c = 13;
            edSearchKeyPress(c);
            if (c == 0) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Opening a file

QString TfrmMain::TextFileNameFor(const QString& path) {
    const QString textFile =
        QFile::decodeName(QByteArray::fromStdString(quillon::TextFileNameFor(NativePath(path))));
    // A file that has a text file switches btnPlay: on for a recording that can be played.
    if (!textFile.isEmpty()) btnPlay->setEnabled(IsAudioStreamFile(NativePath(path)));
    return textFile;
}

void TfrmMain::OpenFile(const QString& path) {
    Opening = true;
    TOpeningSnapshot before(*this);
    RunGuarded(this, [&] {
        try {
            OpenFileSteps(path);
        } catch (...) {
            before.RestoreUnlessListShown();
            throw;
        }
    });
    Opening = false;
    emit OpenFileFinished();
}

void TfrmMain::OpenFileSteps(const QString& path) {
    const bool restart = GraphRunning();
    if (restart) btnPlayClick();

    const QString ext = ExtractFileExt(path);
    const bool recording = IsAudioStreamFile(NativePath(path)) || ext == QStringLiteral(".ts");
    if (!recording && ext != QStringLiteral(".txt")) return;

    TextFileName = TextFileNameFor(path);
    AudioFileName = path;

    if (recording) {
        bool scan = true;
        if (FileExists(TextFileName)) scan = AskRescan(this);
        if (!scan) {
            btnFilter->setEnabled(false);
            LoadTextFile(TextFileName);
            lblFile->setText(FileNameOnly(path));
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
        btnFilter->setEnabled(false);
        ClearRTPlusTable();
        for (QComboBox* box : {ComboBox1, ComboBox2}) {
            const QSignalBlocker blocker(box);
            box->clear();
            box->clearEditText();
        }
        const QString firstLine = RichEdit->document()->firstBlock().text();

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
        if (IsAudioStreamFile(NativePath(AudioFileName))) btnPlay->setEnabled(true);
        lblFile->setText(FileNameOnly(AudioFileName));
    }

    ClearHits();
    FindHits();
    ShowHitCount();

    if (restart) btnPlayClick();
}

void TfrmMain::btnOpenClick() {
    OpenDialog->setNameFilter(QStringLiteral("Audiodatei (*.mp2 *.aac *.ts *.rds.txt)"));
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    if (!RunFileDialog(OpenDialog)) return;
    const QStringList files = OpenDialog->selectedFiles();
    if (!files.isEmpty()) OpenFile(files.front());
}

// ---- Scanning

void TfrmMain::ScanMpegAudioFile(const QString& path) {
    lblFile->setText(FileNameOnly(path));
    lblFile->setToolTip(FileNameOnly(path));
    // The records of the last scan stay until this one has succeeded.
    TRecordList records;
    auto frames = std::make_shared<TScanFrames>();
    Duration = quillon::ScanMpegAudioFile(
        NativePath(path), records,
        [this](int percent) {
            ProgressBar->setValue(percent);
            // Once per percent, so that the bar is drawn while the scan holds the thread.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &RecordingStamp, frames.get());
    RecordList = std::move(records);
    RecordingFrames = std::move(frames);
    ProgressBar->setValue(100);
    BuildTextList();
}

void TfrmMain::ScanTransportStreamFile(const QString& path) {
    lblFile->setText(FileNameOnly(path));
    lblFile->setToolTip(FileNameOnly(path));
    TRecordList records;
    auto frames = std::make_shared<TScanFrames>();
    Duration = quillon::ScanTransportStreamFile(
        NativePath(path), SelectedPid, records,
        [this](int percent) {
            ProgressBar->setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &RecordingStamp, frames.get());
    RecordList = std::move(records);
    RecordingFrames = std::move(frames);
    ProgressBar->setValue(100);
    BuildTextList();
}

void TfrmMain::ShowCutProgress(int percent) {
    // A scan in progress owns the bar.
    if (!Opening) ProgressBar->setValue(percent);
}

void TfrmMain::FindAudioPids(const QString& path) {
    PidList = quillon::FindAudioPids(NativePath(path));
    frmAudioPID->SetPidList(PidList);
}

// ---- The text list

void TfrmMain::BuildTextList() {
    ClearRTPlusTable();
    btnFilter->setEnabled(true);
    const TTextList list =
        quillon::BuildTextList(RecordList, TabSheet2->ReadOptions(), ToCore(AudioFileName));

    RTPlusTypesFound = list.RTPlusTypesFound;
    QStringList items;
    for (const std::string& item : list.ChooserItems) items.append(FromCore(item));
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(-1); // no type chosen until the user picks one
    }

    // The whole list in one call: one layout pass instead of one per line.
    ShowList(FromCoreLines(list.Lines));
    TabSheet4->ShowTitles(RecordList, Duration, AudioFileName, SelectedPid, RecordingStamp,
                          RecordingFrames);

    AutoSaveTextList(list, NativePath(TextFileName));
}

void TfrmMain::btnFilterClick() {
    RunGuarded(this, [this] { BuildTextList(); });
}

std::vector<std::string> TfrmMain::ListLines() const {
    return ToCoreLines(RichEdit->toPlainText());
}

void TfrmMain::LoadTextFile(const QString& path) {
    ShowList(FromCoreLines(quillon::LoadTextFile(NativePath(path))));
    TabSheet4->Clear(); // a saved list has no records to find titles in
}

void TfrmMain::ShowList(const QString& text) {
    // A new document, filled before the list shows it: laid out once instead of block by
    // block, and free of the old list's search marks and undo steps.
    auto* doc = new QTextDocument(RichEdit);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(RichEdit->font());
    doc->setPlainText(text);
    RichEdit->setDocument(doc); // deletes the previous document, a child of RichEdit too
}

// ---- Saving

void TfrmMain::SaveTextFile(const QString& path) {
    // An empty list gives no lines, and the core then writes nothing.
    quillon::SaveTextFile(NativePath(path), ListLines());
}

void TfrmMain::btnSaveClick() {
    RunGuarded(this, [this] { SaveTextFile(TextFileName); });
}

void TfrmMain::btnSaveAsClick() {
    if (RichEdit->document()->isEmpty()) return;
    SaveDialog->setWindowTitle(QStringLiteral("Save to File: "));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setDefaultSuffix(QStringLiteral("rds.txt"));
    SaveDialog->setNameFilter(QStringLiteral("RDS-Textdatei (*.rds.txt)"));
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!RunFileDialog(SaveDialog)) return;
    const QStringList files = SaveDialog->selectedFiles();
    if (files.isEmpty()) return;
    RunGuarded(this, [&] { SaveTextFile(files.front()); });
}

// ---- Search

void TfrmMain::edSearchKeyPress(char& key) {
    if (key != 13) return;
    key = 0;
    ClearHits();
    FindHits();
    ShowHitCount();
}

void TfrmMain::FindHits() {
    const std::vector<int> hits = quillon::FindHits(ListLines(), ToCore(edSearch->text()));
    SearchHits.insert(SearchHits.end(), hits.begin(), hits.end());
    PaintLines(hits, true);
}

void TfrmMain::ClearHits() {
    if (SearchHits.empty()) return;
    PaintLines(SearchHits, false);
    SearchHits.clear();
}

void TfrmMain::MarkLine(int n) {
    PaintLines({n}, true);
}

void TfrmMain::ShowHitCount() {
    lblAnz->setText(QString::number(SearchHits.size()) + QStringLiteral(" Fundstelle(n)"));
}

void TfrmMain::PaintLines(const std::vector<int>& lines, bool red) {
    QTextDocument* doc = RichEdit->document();
    QTextCharFormat redFormat;
    redFormat.setForeground(QColor(255, 0, 0));

    // One edit block: the document is laid out once, and the marks are one undo step.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int lastStart = -1;
    for (const int n : lines) {
        const QTextBlock block = doc->findBlockByNumber(n);
        if (!block.isValid()) continue; // a line number of a list since rebuilt
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        if (red)
            cursor.mergeCharFormat(redFormat);
        else
            cursor.setCharFormat(QTextCharFormat());
        lastStart = block.position();
    }
    cursor.endEditBlock();

    // The caret ends at the start of the last line handled, without a selection.
    if (lastStart >= 0) {
        QTextCursor caret(doc);
        caret.setPosition(lastStart);
        SetSearchCaret(caret);
    }
}

// ---- RT+ table

void TfrmMain::ClearRTPlusTable() {
    StringGrid1->clearContents();
    StringGrid1->setRowCount(1);
}

void TfrmMain::RTPUpdateClick() {
    const auto type1 = ChosenRTPlusType(RTPlusTypesFound, ComboBox1->currentIndex());
    const auto type2 = ChosenRTPlusType(RTPlusTypesFound, ComboBox2->currentIndex());
    ClearRTPlusTable();
    const std::vector<TRTPlusRow> rows = RTPlusTableRows(RecordList, type1, type2);
    StringGrid1->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        StringGrid1->setItem(r, 0, new QTableWidgetItem(FromCore(rows[i].Time)));
        StringGrid1->setItem(r, 1, new QTableWidgetItem(FromCore(rows[i].Col1)));
        StringGrid1->setItem(r, 2, new QTableWidgetItem(FromCore(rows[i].Col2)));
    }
}

// ---- Closing

void TfrmMain::btnCloseClick() {
    close();
}

} // namespace quillon
