#include "app/OpeningSnapshot.h"

#include "app/MainWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillon {

TOpeningSnapshot::TOpeningSnapshot(TfrmMain& window)
    : Window(window), List(window.RichEdit->document()), AudioFileName(window.AudioFileName),
      TextFileName(window.TextFileName), FileLabel(window.lblFile->text()),
      FileTip(window.lblFile->toolTip()), PlayEnabled(window.btnPlay->isEnabled()),
      FilterEnabled(window.btnFilter->isEnabled()), PidList(window.PidList),
      SelectedPid(window.SelectedPid) {}

void TOpeningSnapshot::RestoreUnlessListShown() {
    if (List.isNull() || Window.RichEdit->document() != List) return;
    Window.AudioFileName = AudioFileName;
    Window.TextFileName = TextFileName;
    Window.lblFile->setText(FileLabel);
    Window.lblFile->setToolTip(FileTip);
    Window.btnPlay->setEnabled(PlayEnabled);
    Window.btnFilter->setEnabled(FilterEnabled);
    Window.PidList = PidList;
    Window.SelectedPid = SelectedPid;
}

} // namespace quillon
