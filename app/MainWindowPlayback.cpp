// The window's side of playback: the play button, following the caret while the internal
// player plays, the volume, the player choice and the external players' detection.
#include "app/ErrorBox.h"
#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextBlock>
#include <QWheelEvent>

namespace quillon {

namespace {

// The list line that holds the start of the selection.
QTextBlock CaretBlock(const QPlainTextEdit* edit) {
    return edit->document()->findBlock(edit->textCursor().selectionStart());
}

} // namespace

void TfrmMain::ConnectPlayback() {
    connect(RichEdit, &QPlainTextEdit::cursorPositionChanged, this,
            &TfrmMain::RichEditSelectionChange);
    connect(RichEdit, &QPlainTextEdit::selectionChanged, this, &TfrmMain::RichEditSelectionChange);
    // Wheel turns reach whichever control is under the mouse; the window sees them all here.
    qApp->installEventFilter(this);
}

bool TfrmMain::PlaybackEventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this || !isActiveWindow()) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A wheel event that a control passes on to its parent arrives here once per widget.
    if (wheel->timestamp() == LastWheelTimestamp && LastWheelTimestamp != 0) return false;
    LastWheelTimestamp = wheel->timestamp();
    RichEditMouseWheel(wheel);
    return false; // the wheel keeps its usual effect on the control
}

void TfrmMain::btnPlayClick() {
    if (!btnPlay->isEnabled()) return;
    Play.Players.SleepTime = SleepTime;
    TPlayRequest request;
    request.AudioFileName = AudioFileName;
    request.CaretLine = CaretBlock(RichEdit).text();
    const TOptions options = TabSheet2->ReadOptions();
    request.Volume = options.Volume;
    request.Player = options.Player;
    request.Caption = btnPlay->text();
    RunGuarded(this, [&] { btnPlay->setText(Play.PlayClick(request)); });
}

void TfrmMain::StopListPlayback() {
    if (!Play.Graph) return;
    Play.DestroyGraph();
    RefreshPlayCaption();
}

int TfrmMain::PlayVolume() const {
    return TabSheet2->Volume();
}

QTextBlock TfrmMain::ListCaretLine() const {
    return CaretBlock(RichEdit);
}

void TfrmMain::RichEditSelectionChange() {
    const QTextBlock block = CaretBlock(RichEdit);
    RunGuarded(this, [&] { Play.SelectionChange(block.blockNumber(), block.text()); });
}

void TfrmMain::SetSearchCaret(const QTextCursor& caret) {
    Play.ForgetSeekLine();
    RichEdit->setTextCursor(caret);
    // A caret that stood there already has sent no signal; nothing has followed it yet.
    RichEditSelectionChange();
}

void TfrmMain::VolumeChange(int volume) {
    Play.VolumeChange(volume);
}

void TfrmMain::RichEditMouseWheel(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return;
    if (PageControl1->currentWidget() != TabSheet1) return;
    const int delta = event->angleDelta().y();
    if (delta != 0) TabSheet2->SetVolume(WheelVolume(TabSheet2->Volume(), delta));
}

void TfrmMain::RefreshPlayCaption() {
    btnPlay->setText(Play.RefreshedCaption(btnPlay->text()));
}

void TfrmMain::DetectExternalPlayers() {
    Play.DetectPlayers();
    TabSheet2->ShowExternalPlayers(Play.ExternalFound);
}

} // namespace quillon
