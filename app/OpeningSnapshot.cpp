/*
 * Copies the page, file names and PID choice by value, and assigns them back after a failed
 * opening.
 */
#include "app/OpeningSnapshot.h"

#include "app/MainWindow.h"

namespace quillon {

TOpeningSnapshot::TOpeningSnapshot(TfrmMain& window)
    : window_(window), page_(window.TabSheet1->Shown()), AudioFileName(window.AudioFileName),
      TextFileName(window.TextFileName), PidList(window.PidList), SelectedPid(window.SelectedPid) {}

void TOpeningSnapshot::RestoreUnlessListShown() {
    // The page decides first: false leaves the new names beside the new list.
    if (!window_.TabSheet1->RestoreUnlessListShown(page_)) return;
    window_.AudioFileName = AudioFileName;
    window_.TextFileName = TextFileName;
    window_.PidList = PidList;
    window_.SelectedPid = SelectedPid;
}

} // namespace quillon
