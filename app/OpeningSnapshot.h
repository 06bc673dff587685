// What an opening changes in the window before its new list is shown. An opening that fails
// before that point puts it all back, so that the file names, the label, the list and the
// buttons still belong to the same file.
#pragma once

#include "app/RdsPage.h"
#include "core/ts/AudioPids.h"

#include <QString>

#include <cstdint>

namespace quillon {

class TfrmMain;

class TOpeningSnapshot {
public:
    explicit TOpeningSnapshot(TfrmMain& window);

    // Back to the state taken, unless the opening has shown its new list already (a later
    // failure, such as the automatic save, leaves a list that matches the new names).
    void RestoreUnlessListShown();

private:
    TfrmMain& window_;
    TRdsPage::TShown page_; // the list, the file label and the buttons
    QString AudioFileName;
    QString TextFileName;
    TPidList PidList;
    std::uint16_t SelectedPid;
};

} // namespace quillon
