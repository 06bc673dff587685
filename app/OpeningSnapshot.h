// What an opening changes in the window before its new list is shown. An opening that fails
// before that point puts it all back, so that the file names, the label, the list and the
// buttons still belong to the same file.
#pragma once

#include "core/ts/AudioPids.h"

#include <QPointer>
#include <QString>

#include <cstdint>

class QTextDocument;

namespace quillon {

class TfrmMain;

class TOpeningSnapshot {
public:
    explicit TOpeningSnapshot(TfrmMain& window);

    // Back to the state taken, unless the opening has shown its new list already (a later
    // failure, such as the automatic save, leaves a list that matches the new names).
    void RestoreUnlessListShown();

private:
    TfrmMain& Window;
    QPointer<QTextDocument> List; // the document the list showed; a new list replaces it
    QString AudioFileName;
    QString TextFileName;
    QString FileLabel;
    QString FileTip;
    bool PlayEnabled;
    bool FilterEnabled;
    TPidList PidList;
    std::uint16_t SelectedPid;
};

} // namespace quillon
