// The page "Schnitt": the titles of the open recording in a table, the selected title's start
// and end with preview playback, and cutting the checked titles into files of their own.
#pragma once

#include "core/files/FileReader.h"
#include "core/rds/RdsData.h"
#include "core/settings/CutSettings.h"
#include "core/titles/Titles.h"
#include "playback/Graph.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quillon {

class TCutJob;
class TfrmMain;
struct TCutReport;
class TTimeField;

class TCutPage : public QWidget {
    Q_OBJECT

public:
    // Builds the page and adds it as the last tab of the window's page control.
    explicit TCutPage(TfrmMain* window);
    ~TCutPage() override;

    // The titles of a scan of `recording` (its audio PID for a .ts), every row checked; `stamp`
    // is the recording as the scan found it, which "Schneiden" checks.
    void ShowTitles(const TRecordList& records, std::int64_t durationMs, const QString& recording,
                    std::uint16_t pid, const TRecordingStamp& stamp);
    // No recording: an empty table, nothing to play or cut (a saved list is shown).
    void Clear();

    // Sets the controls of the section "Cut" from the settings file.
    void LoadSettings(const std::string& iniPath);
    // Every change of those controls is stored at once; a failure shows in the error box.
    void SaveSettings();
    TCutSettings ReadSettings() const;

    // The rows as the table holds them, and the checked ones.
    const TTitleList& Titles() const { return Rows; }
    TTitleList CheckedTitles() const;
    // The folder the files go to: the typed one (see CutTargetFolder), or the recording's own.
    QString TargetFolder() const;

    // Handlers.
    void sgTitlesSelectCell();
    void seStartChange();
    void seEndChange();
    void edArtistChange();
    void edTitleChange();
    void btnPlayStartClick();
    void btnPlayEndClick();
    void btnFolderClick();
    void btnAddTitleClick();
    void btnRemoveTitleClick();
    // Starts cutting the checked rows; the outcome shows when the cut has ended.
    void btnCutClick();
    // "Abbrechen": the cut stops at its next block; the files already complete stay.
    void btnCancelCutClick();
    // Whether a cut runs.
    bool IsCutting() const { return Job != nullptr; }

    // Stops a preview that plays and lets its player go.
    void StopPreview();

    // Controls, named as their objectName.
    QTableWidget* sgTitles;
    QLabel* lblNoTitles; // shown for a recording without titles
    QLabel* lblStart;
    TTimeField* seStart;
    QPushButton* btnStartBack;
    QPushButton* btnStartForward;
    QPushButton* btnPlayStart;
    QLabel* lblEnd;
    TTimeField* seEnd;
    QPushButton* btnEndBack;
    QPushButton* btnEndForward;
    QPushButton* btnPlayEnd;
    QLabel* lblArtist;
    QLineEdit* edArtist;
    QLabel* lblTitle;
    QLineEdit* edTitle;
    QCheckBox* cbAlign;
    QSpinBox* seAlign;
    QLabel* lblFolder;
    QLineEdit* edFolder;
    QPushButton* btnFolder;
    QPushButton* btnAddTitle;
    QPushButton* btnRemoveTitle;
    QPushButton* btnCut;
    QPushButton* btnCancelCut; // shown while a cut runs

    // The player of the previews; empty until the first one. A preview ends where the player's
    // position reaches its end.
    std::unique_ptr<TGraph> PreviewGraph;

private:
    void FillTable();
    void SetRow(int row);
    // A row of empty items for Rows[row], filled by SetRow.
    void InsertRow(int row);
    int SelectedRow() const;
    void EnableControls();
    void Preview(std::int64_t fromMs, std::int64_t lengthMs);
    void CutFinished();
    // The message of a cut: its files and folder, what stopped it, what it could not write and
    // what it left out; an error before anything was done as the error box alone.
    void ShowCutOutcome(const TCutReport& report, std::exception_ptr error);

    TfrmMain* Window;
    TTitleList Rows;
    QString Recording; // empty: nothing to cut
    std::uint16_t Pid = 0;
    std::int64_t DurationMs = 0;
    TRecordingStamp Stamp;
    // The cut that runs, and the folder and the skipped rows its message names.
    std::unique_ptr<TCutJob> Job;
    QString JobFolder;
    TTitleList JobSkipped;
};

} // namespace quillon
