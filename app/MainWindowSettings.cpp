// The window's side of the settings file, the options page with its filter grid, the
// stay-on-top state, start-up and exit, and files that come from outside (a later start or a
// drop).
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

QString CellText(const QTableWidget* grid, int row) {
    const QTableWidgetItem* item = grid->item(row, 0);
    return item ? item->text() : QString();
}

void SetCellText(QTableWidget* grid, int row, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, 0))
        item->setText(text);
    else
        grid->setItem(row, 0, new QTableWidgetItem(text));
}

void AppendBlankRow(QTableWidget* grid) {
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, 0, new QTableWidgetItem);
}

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

// The filter grid's cell editor puts every keystroke into its cell at once, so that the grid
// grows its blank last row while the user types.
class TFilterCellDelegate : public QStyledItemDelegate {
public:
    explicit TFilterCellDelegate(TfrmMain* window)
        : QStyledItemDelegate(window->StringGrid), Window(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            TfrmMain* window = Window;
            const QPersistentModelIndex cell(index);
            connect(line, &QLineEdit::textEdited, line, [window, cell](const QString& text) {
                if (!cell.isValid()) return;
                window->StringGrid->model()->setData(cell, text);
                window->StringGridSetEditText();
            });
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The cell has just taken the editor's text: the editor keeps its cursor.
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->text() == index.data(Qt::EditRole).toString()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

private:
    TfrmMain* Window;
};

} // namespace

void TfrmMain::ConnectOptions() {
    connect(cbFilterlist, &QCheckBox::toggled, this, &TfrmMain::cbFilterlistClick);
    connect(cbHide, &QCheckBox::toggled, this, &TfrmMain::cbHideClick);
    connect(cbAutoSave, &QCheckBox::toggled, this, &TfrmMain::cbAutoSaveClick);
    connect(cbMatchCase, &QCheckBox::toggled, this, &TfrmMain::cbMatchCaseClick);
    connect(cbWriteFilename, &QCheckBox::toggled, this, &TfrmMain::cbWriteFilenameClick);
    connect(cbInstance, &QCheckBox::toggled, this, &TfrmMain::cbInstanceClick);
    connect(cbAutoSaveOptions, &QCheckBox::toggled, this, &TfrmMain::cbAutoSaveOptionsClick);
    connect(cbSimilar, &QCheckBox::toggled, this, &TfrmMain::cbSimilarClick);
    connect(tbSimilar, &QSlider::valueChanged, this, &TfrmMain::tbSimilarChange);
    connect(cbAutoFilter, &QCheckBox::toggled, this, &TfrmMain::cbAutoFilterClick);
    connect(tbAutoFilter, &QSlider::valueChanged, this, &TfrmMain::tbAutoFilterChange);
    connect(seMinute, &QSpinBox::valueChanged, this, &TfrmMain::seMinuteChange);
    connect(cbOnlyAuto, &QCheckBox::toggled, this, &TfrmMain::cbOnlyAutoClick);
    connect(btnSaveOptions, &QPushButton::clicked, this, &TfrmMain::btnSaveOptionsClick);

    StringGrid->setItemDelegate(new TFilterCellDelegate(this));
    connect(StringGrid, &QTableWidget::currentCellChanged, this, &TfrmMain::StringGridSelectCell);

    connect(pmSend, &QAction::triggered, this, &TfrmMain::pmSendClick);
    connect(pmFront, &QAction::triggered, this, &TfrmMain::pmFrontClick);

    ShownPage = PageControl1->currentWidget();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        QWidget* leaving = ShownPage;
        ShownPage = PageControl1->currentWidget();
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
    if (Activated) return;
    Activated = true;
    if (!CommandLineFile.isEmpty() && QFileInfo(CommandLineFile).isFile())
        OpenWhenIdle(CommandLineFile);
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!Activated) QTimer::singleShot(kActivationWaitMs, this, &TfrmMain::FormActivate);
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
    if (positionSaved && cbAutoSaveOptions->isChecked())
        RunGuarded(this, [this] { SaveOptions(); });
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
    const IniFile snapshot(ini); // one reading of the file for every value
    const TWindowPosition position = LoadPosition(snapshot);
    const TOptions options = LoadOptions(snapshot);
    move(position.X, position.Y);
    ApplyOptions(options);
    SleepTime = options.SleepTime;
    // H is the height below the title bar, as the window reports it at exit.
    resize(width(), std::max(position.H, minimumHeight()));
    // A place saved on a larger screen, or on one that is gone, comes back onto this one.
    KeepWindowOnScreen(this);
    pmFront->setChecked(position.AlwaysOnTop);
    TabSheet4->LoadSettings(ini);
    // Setting the controls has fired their change events; nothing is unsaved.
    btnSaveOptions->setEnabled(false);
}

void TfrmMain::ApplyOptions(const TOptions& o) {
    cbFilterlist->setChecked(o.UseFilterlist);
    cbHide->setChecked(o.Successive);
    cbAutoSave->setChecked(o.AutoSave);
    cbMatchCase->setChecked(o.MatchCase);
    cbWriteFilename->setChecked(o.WriteFilename);
    cbInstance->setChecked(o.Instance);
    cbAutoSaveOptions->setChecked(o.AutoSaveOptions);
    cbSimilar->setChecked(o.Similar);
    tbSimilar->setValue(o.SimilarPos);
    cbAutoFilter->setChecked(o.AutoFilter);
    tbAutoFilter->setValue(o.AutoFilterPos);
    seMinute->setValue(o.Minute);
    cbOnlyAuto->setChecked(o.OnlyAuto);
    tbVolume->setValue(o.Volume);
    // Another value leaves the choice as it is.
    if (o.Player == 0)
        rbDVBV->setChecked(true);
    else if (o.Player == 1)
        rbMPC->setChecked(true);
    else if (o.Player == 2)
        rbIntern->setChecked(true);

    // One row per entry, then the blank row for a new one.
    GridBusy = true;
    StringGrid->setRowCount(0);
    for (const std::string& entry : o.FilterList) {
        if (entry.empty()) continue;
        AppendBlankRow(StringGrid);
        SetCellText(StringGrid, StringGrid->rowCount() - 1, FromCore(entry));
    }
    AppendBlankRow(StringGrid);
    GridBusy = false;
}

std::vector<std::string> TfrmMain::StoredFilterEntries() const {
    // The blank last row is left out; a grid of one row has that row looked at.
    const int rows = StringGrid->rowCount();
    const int end = rows > 1 ? rows - 1 : rows;
    std::vector<std::string> entries;
    for (int r = 0; r < end; ++r) {
        const QString text = CellText(StringGrid, r);
        if (!text.isEmpty()) entries.push_back(ToCore(text));
    }
    return entries;
}

void TfrmMain::SaveOptions() {
    TOptions options = ReadOptions();
    options.FilterList = StoredFilterEntries();
    quillon::SaveOptions(SettingsFile(), options);
}

// ---- The options page

void TfrmMain::cbFilterlistClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbHideClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbAutoSaveClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbMatchCaseClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbWriteFilenameClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbInstanceClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbAutoSaveOptionsClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbSimilarClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::tbSimilarChange() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbAutoFilterClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::tbAutoFilterChange() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::seMinuteChange() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::cbOnlyAutoClick() {
    btnSaveOptions->setEnabled(true);
}

void TfrmMain::btnSaveOptionsClick() {
    bool saved = false;
    RunGuarded(this, [this, &saved] {
        SaveOptions();
        saved = true;
    });
    if (saved) btnSaveOptions->setEnabled(false);
}

void TfrmMain::StringGridSetEditText() {
    if (!CellText(StringGrid, StringGrid->rowCount() - 1).isEmpty()) AppendBlankRow(StringGrid);
    btnSaveOptions->setEnabled(true);
}

void TfrmMain::StringGridSelectCell() {
    CompactFilterGrid();
}

void TfrmMain::CompactFilterGrid() {
    // Removing a row may move the current cell, which selects a cell again.
    if (GridBusy) return;
    GridBusy = true;
    bool removed = false;
    int row = 0;
    while (row < StringGrid->rowCount() - 1) {
        if (CellText(StringGrid, row).isEmpty()) {
            StringGrid->removeRow(row);
            removed = true;
        } else {
            ++row;
        }
    }
    GridBusy = false;
    // The current cell and its editor move up with their row, while the click that selected
    // it highlights what now lies under the mouse. Once the click is handled, the highlight
    // goes back to the row being edited, so that typing goes where it shows.
    if (removed)
        QTimer::singleShot(0, StringGrid, [grid = StringGrid] {
            grid->selectionModel()->select(grid->currentIndex(),
                                           QItemSelectionModel::ClearAndSelect);
        });
}

void TfrmMain::pmSendClick() {
    const QString text = FirstLine(RichEdit->textCursor().selectedText().left(kMaxSentLength));
    if (text.isEmpty()) return;
    SetCellText(StringGrid, StringGrid->rowCount() - 1, text);
    AppendBlankRow(StringGrid);
    btnSaveOptions->setEnabled(true);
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
    PendingOpens.push_back({path, std::move(opened)});
    // From the event loop, so that the sender's event (a drop, a socket read) ends first.
    QTimer::singleShot(0, this, &TfrmMain::RunPendingOpens);
}

void TfrmMain::RunPendingOpens() {
    if (Opening || RunningPendingOpens) return;
    RunningPendingOpens = true;
    while (!PendingOpens.empty()) {
        TPendingOpen next = std::move(PendingOpens.front());
        PendingOpens.pop_front();
        OpenFile(next.Path);
        if (next.Opened) next.Opened();
    }
    RunningPendingOpens = false;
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
