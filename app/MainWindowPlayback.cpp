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
    connect(tbVolume, &QSlider::valueChanged, this, &TfrmMain::tbVolumeChange);
    // Only a change of the choice counts; clicking the checked button changes nothing.
    connect(rbDVBV, &QRadioButton::toggled, this, &TfrmMain::rbDVBVClick);
    connect(rbMPC, &QRadioButton::toggled, this, &TfrmMain::rbMPCClick);
    connect(rbIntern, &QRadioButton::toggled, this, &TfrmMain::rbInternClick);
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
    request.Volume = tbVolume->value();
    request.Player = rbDVBV->isChecked()  ? pcExternal0
                     : rbMPC->isChecked() ? pcExternal1
                                          : pcIntern;
    request.Caption = btnPlay->text();
    RunGuarded(this, [&] { btnPlay->setText(Play.PlayClick(request)); });
}

void TfrmMain::StopListPlayback() {
    if (!Play.Graph) return;
    Play.DestroyGraph();
    RefreshPlayCaption();
}

int TfrmMain::PlayVolume() const {
    return tbVolume->value();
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

void TfrmMain::tbVolumeChange() {
    Play.VolumeChange(tbVolume->value());
    btnSaveOptions->setEnabled(true);
}

void TfrmMain::RichEditMouseWheel(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return;
    if (PageControl1->currentWidget() != TabSheet1) return;
    const int delta = event->angleDelta().y();
    if (delta != 0) tbVolume->setValue(WheelVolume(tbVolume->value(), delta));
}

void TfrmMain::rbDVBVClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::rbMPCClick() {
    btnSaveOptions->setEnabled(true);
}
void TfrmMain::rbInternClick() {
    btnSaveOptions->setEnabled(true);
}

void TfrmMain::RefreshPlayCaption() {
    btnPlay->setText(Play.RefreshedCaption(btnPlay->text()));
}

void TfrmMain::DetectExternalPlayers() {
    Play.DetectPlayers();
    // A player that is not there gives way to the internal one; clicking it as the user would
    // also marks the options as changed.
    QRadioButton* const choices[2] = {rbDVBV, rbMPC};
    for (int i = 0; i < 2; ++i) {
        if (Play.ExternalFound[i]) {
            choices[i]->setEnabled(true);
        } else if (choices[i]->isChecked()) {
            rbIntern->setChecked(true);
            rbInternClick();
        }
    }
}

} // namespace quillon
