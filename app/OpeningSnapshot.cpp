#include "app/OpeningSnapshot.h"

#include "app/MainWindow.h"

namespace quillon {

TOpeningSnapshot::TOpeningSnapshot(TfrmMain& window)
    : Window(window), Page(window.TabSheet1->Shown()), AudioFileName(window.AudioFileName),
      TextFileName(window.TextFileName), PidList(window.PidList), SelectedPid(window.SelectedPid) {}

void TOpeningSnapshot::RestoreUnlessListShown() {
    if (!Window.TabSheet1->RestoreUnlessListShown(Page)) return;
    Window.AudioFileName = AudioFileName;
    Window.TextFileName = TextFileName;
    Window.PidList = PidList;
    Window.SelectedPid = SelectedPid;
}

} // namespace quillon
