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

void TfrmMain::ConnectPlayback() {
    // Wheel turns reach whichever control is under the mouse; the window sees them all here.
    qApp->installEventFilter(this);
}

bool TfrmMain::PlaybackEventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this || !isActiveWindow()) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A wheel event that a control passes on to its parent arrives here once per widget.
    if (wheel->timestamp() == lastWheelTimestamp_ && lastWheelTimestamp_ != 0) return false;
    lastWheelTimestamp_ = wheel->timestamp();
    RichEditMouseWheel(wheel);
    return false; // the wheel keeps its usual effect on the control
}

TPlayRequest TfrmMain::PrepareToPlay() {
    Play.Players.SleepTime = SleepTime;
    TPlayRequest request;
    request.AudioFileName = AudioFileName;
    const TOptions options = TabSheet2->ReadOptions();
    request.Volume = options.Volume;
    request.Player = options.Player;
    return request;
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
    return TabSheet1->CaretLine();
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
    TabSheet1->RefreshPlayCaption();
}

void TfrmMain::DetectExternalPlayers() {
    Play.DetectPlayers();
    TabSheet2->ShowExternalPlayers(Play.ExternalFound);
}

} // namespace quillon
