// The page "Schnitt": the titles of the open recording in a table, the selected title's start
// and end with preview playback, and cutting the checked titles into files of their own.
#pragma once

#include "core/audio/LevelTable.h"
#include "core/files/FileReader.h"
#include "core/rds/RdsData.h"
#include "core/scan/Scan.h"
#include "core/settings/CutSettings.h"
#include "core/titles/Titles.h"
#include "playback/Graph.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QTextBlock;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTableWidget;

namespace quillon {

class TCutDetailView;
class TCutJob;
class TLevelJob;
class TLevelOverview;
struct TCutReport;
class TTimeField;

// What the page "Schnitt" needs of the window around it.
class TCutPageHost {
public:
    // Stops what the list plays: one recording sounds at a time.
    virtual void StopListPlayback() = 0;
    // The internal player's volume (0 to 100), for the previews.
    virtual int PlayVolume() const = 0;
    // The list line under the caret on the page "RDS", where "Neuer Titel" starts.
    virtual QTextBlock ListCaretLine() const = 0;
    // The percent of a cut; the window shows it unless a scan has the progress bar.
    virtual void ShowCutProgress(int percent) = 0;
    // The settings file that holds the section "Cut".
    virtual std::string SettingsPath() const = 0;

protected:
    ~TCutPageHost() = default;
};

class TCutPage : public QWidget {
    Q_OBJECT

public:
    // Builds the page; the window adds it to its pages. Its messages and dialogs belong to the
    // window the page is shown in.
    explicit TCutPage(TCutPageHost& host, QWidget* parent = nullptr);
    ~TCutPage() override;

    // The titles of a scan of `recording` (its audio PID for a .ts), every row checked; `stamp`
    // is the recording as the scan found it, which "Schneiden" checks.
    // The loudness of its frames is measured in the background the first time the page is
    // shown with it: the pictures show the progress, then the loudness, and "Schneiden" cuts by
    // those frames (before, it measures itself). The same scan shown again keeps them.
    void ShowTitles(const TRecordList& records, std::int64_t durationMs, const QString& recording,
                    std::uint16_t pid, const TRecordingStamp& stamp);
    // The titles of the same recording after it has grown: rows whose title changed (the last
    // one, still running, ends later) take the new times unless the user has edited them, new
    // titles are added as checked rows, the selection and the other rows stay. The pictures
    // keep the loudness measured before, a measurement that runs stops, none starts while the
    // recording grows, and "Schneiden" measures itself.
    void GrowTitles(const TRecordList& records, std::int64_t durationMs,
                    const TRecordingStamp& stamp);
    // No recording: an empty table, nothing to play or cut (a saved list is shown).
    void Clear();

    // Sets the controls of the section "Cut" from the settings file.
    void LoadSettings(const std::string& iniPath);

    // The folder the files go to: the typed one (see CutTargetFolder), or the recording's own.
    QString TargetFolder() const;

    // Stops a preview that plays and lets its player go.
    void StopPreview();
    // The player of the previews; none until the first one. For tests.
    TGraph* PreviewPlayer() const { return previewGraph_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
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

    // Every change of the section's controls is stored at once; a failure shows in the error
    // box.
    void SaveSettings();
    TCutSettings ReadSettings() const;
    // The checked rows.
    TTitleList CheckedTitles() const;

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
    // The pictures: the whole recording under the table, each edge of the selected title.
    TLevelOverview* pbOverview;
    TCutDetailView* pbStart;
    TCutDetailView* pbEnd;

    void FillTable();
    // The overview and the detail views for the levels kept and the RT+ times.
    void ShowRecordingPictures();
    // Starts measuring the loudness of the recording unless it is measured, being measured or
    // growing.
    void MeasureLevels();
    void LevelsMeasured();
    // Stops a measurement that runs and forgets the frames measured.
    void ForgetLevels();
    // The pictures say that the loudness is being measured, and how far (none: it is not).
    void ShowMeasuring(std::optional<int> percent);
    // The recording's frames as measured for the recording as it is now; none while growing.
    std::shared_ptr<const TScanFrames> CurrentFrames() const;
    void SetRow(int row);
    // A row of empty items for Rows[row], filled by SetRow.
    void InsertRow(int row);
    int SelectedRow() const;
    void EnableControls();
    void Preview(std::int64_t fromMs, std::int64_t lengthMs);
    // The pictures show the rows, the selected one's edges and where the checked ones are cut.
    void ShowPictures();
    // The position of a preview while it plays, in the pictures.
    void FollowPreview();
    void CutFinished();
    // The message of a cut: its files and folder, what stopped it, what it could not write and
    // what it left out; an error before anything was done as the error box alone.
    void ShowCutOutcome(const TCutReport& report, std::exception_ptr error);

    TCutPageHost& host_;
    TTitleList rows_;
    // The RT+ times each row's edges came from, none for an edge of a row made by hand.
    struct TRowOrigin {
        std::optional<std::int64_t> StartMs, EndMs;
    };
    std::vector<TRowOrigin> origins_;
    TTitleList found_; // the titles as found, before the user's edits
    // The frames measured last, their levels, and the recording as it was when they were
    // measured (or could not be: then no frames).
    std::shared_ptr<const TScanFrames> frames_;
    std::shared_ptr<const TLevelTable> levels_;
    std::optional<TRecordingStamp> measuredStamp_;
    std::unique_ptr<TLevelJob> levelJob_;
    // Counts the measurements started, so that the signals of one cancelled meanwhile are
    // ignored.
    std::uint64_t levelGeneration_ = 0;
    QElapsedTimer measuringShown_; // since the pictures last showed the measurement's progress
    bool growing_ = false;         // the recording grows (GrowTitles) since its scan
    std::vector<std::int64_t> rtPlusMs_; // the times of the records with RT+
    QString recording_;                  // empty: nothing to cut
    std::uint16_t pid_ = 0;
    std::int64_t durationMs_ = 0;
    TRecordingStamp stamp_;
    // A preview ends where the player's position reaches its end.
    std::unique_ptr<TGraph> previewGraph_;
    std::int64_t previewEndMs_ = 0;
    QTimer previewTimer_; // follows the preview's position
    // The cut that runs, and the folder and the skipped rows its message names.
    std::unique_ptr<TCutJob> job_;
    QString jobFolder_;
    TTitleList jobSkipped_;
};

} // namespace quillon
