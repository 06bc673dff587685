// The window's side of the settings file, the stay-on-top state, start-up and exit, and files
// that come from outside (a later start or a drop).
#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "app/MainWindow.h"
#include "app/ScreenPlacement.h"
#include "core/settings/Settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace quillon {

namespace {

// "Sende an Filterliste" takes at most this many characters of the selection.
constexpr qsizetype kMaxSentLength = 254;
// A window manager may show the window without activating it; the command-line file is
// opened this long after the first show all the same.
constexpr int kActivationWaitMs = 500;

// The first local file a drag carries; empty when it carries none.
QString FirstLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

// A selection's text up to its first line break. The text list gives paragraph separators
// between its lines.
QString FirstLine(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return text.left(i);
    }
    return text;
}

} // namespace

void TfrmMain::ConnectOptions() {
    connect(pmSend, &QAction::triggered, this, &TfrmMain::pmSendClick);
    connect(pmFront, &QAction::triggered, this, &TfrmMain::pmFrontClick);

    shownPage_ = PageControl1->currentWidget();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        QWidget* leaving = shownPage_;
        shownPage_ = PageControl1->currentWidget();
        PageControl1Changing(leaving);
    });

    // Files that arrived during an opening are opened once it has ended.
    connect(this, &TfrmMain::OpenFileFinished, this, &TfrmMain::RunPendingOpens,
            Qt::QueuedConnection);
}

// ---- Start-up and exit

std::string TfrmMain::SettingsFile() {
    return SettingsFilePath(NativePath(QCoreApplication::applicationDirPath()));
}

void TfrmMain::FormCreate() {
    // The caption, the fixed width and the page "RDS" are the constructor's.
    RunGuarded(this, [this] {
        LoadSettings();
        ApplyStayOnTop();
        DetectExternalPlayers();
    });
    AcceptDroppedFiles();
}

void TfrmMain::FormActivate() {
    if (activated_) return;
    activated_ = true;
    if (!commandLineFile_.isEmpty() && QFileInfo(commandLineFile_).isFile())
        OpenWhenIdle(commandLineFile_);
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!activated_) QTimer::singleShot(kActivationWaitMs, this, &TfrmMain::FormActivate);
}

void TfrmMain::FormDestroy() {
    bool positionSaved = false;
    RunGuarded(this, [this, &positionSaved] {
        TWindowPosition position;
        position.X = x();
        position.Y = y();
        position.H = height();
        position.AlwaysOnTop = pmFront->isChecked();
        SavePosition(SettingsFile(), position);
        positionSaved = true;
    });
    if (positionSaved && TabSheet2->ReadOptions().AutoSaveOptions)
        RunGuarded(this, [this] { TabSheet2->SaveOptions(); });
}

// ---- The settings file

void TfrmMain::LoadSettings() {
    const std::string ini = SettingsFile();
    if (!SettingsFileExists(ini)) {
        // First start: centred, every control as designed.
        if (const QScreen* shownOn = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(shownOn->availableGeometry().center());
            move(frame.topLeft());
        }
        SleepTime = TOptions{}.SleepTime;
        return;
    }
    const TIniFile snapshot(ini); // one reading of the file for every value
    const TWindowPosition position = LoadPosition(snapshot);
    const TOptions options = LoadOptions(snapshot);
    move(position.X, position.Y);
    TabSheet2->ApplyOptions(options);
    SleepTime = options.SleepTime;
    // H is the height below the title bar, as the window reports it at exit.
    resize(width(), std::max(position.H, minimumHeight()));
    // A place saved on a larger screen, or on one that is gone, comes back onto this one.
    KeepWindowOnScreen(this);
    pmFront->setChecked(position.AlwaysOnTop);
    TabSheet4->LoadSettings(ini);
    // Setting the controls has fired their change events; nothing is unsaved.
    TabSheet2->MarkSaved();
}

// ---- The window's menu and the page changes

void TfrmMain::pmSendClick() {
    const QString text = FirstLine(TabSheet1->SelectedText().left(kMaxSentLength));
    if (text.isEmpty()) return;
    TabSheet2->AddFilterEntry(text);
}

void TfrmMain::pmFrontClick() {
    ApplyStayOnTop();
    AcceptDroppedFiles();
}

void TfrmMain::ApplyStayOnTop() {
    const bool onTop = pmFront->isChecked();
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // A new flag re-creates the window, which hides it.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) show();
}

void TfrmMain::PageControl1Changing(QWidget* leaving) {
    RefreshPlayCaption();
    if (leaving == TabSheet1)
        pmSend->setEnabled(false);
    else if (leaving == TabSheet2)
        pmSend->setEnabled(true);
}

// ---- Files from outside

void TfrmMain::OpenWhenIdle(const QString& path, std::function<void()> opened) {
    pendingOpens_.push_back({path, std::move(opened)});
    // From the event loop, so that the sender's event (a drop, a socket read) ends first.
    QTimer::singleShot(0, this, &TfrmMain::RunPendingOpens);
}

void TfrmMain::RunPendingOpens() {
    if (opening_ || runningPendingOpens_) return;
    runningPendingOpens_ = true;
    while (!pendingOpens_.empty()) {
        TPendingOpen next = std::move(pendingOpens_.front());
        pendingOpens_.pop_front();
        OpenFile(next.Path);
        if (next.Opened) next.Opened();
    }
    runningPendingOpens_ = false;
}

void TfrmMain::AcceptDroppedFiles() {
    setAcceptDrops(true);
    // Controls that take drops of their own (the list, the edit fields) hand files on here.
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children)
        if (child->acceptDrops()) child->installEventFilter(this);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!FirstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QString file = FirstLocalFile(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    OpenWhenIdle(file);
}

bool TfrmMain::DropEventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == this || widget->window() != this) return false;
    auto* drop = static_cast<QDropEvent*>(event); // drag enter and move events are drop events
    if (FirstLocalFile(drop->mimeData()).isEmpty()) return false;
    if (type == QEvent::Drop)
        dropEvent(drop);
    else
        drop->acceptProposedAction();
    return true;
}

} // namespace quillon
