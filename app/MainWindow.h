// The main window: the text list with its search on the page "RDS", the RT+ table on the
// page "RT-Plus", the pages "Optionen" and "Schnitt", and the progress bar of the scan. Its
// handlers read the controls, call the core and show the result.
#pragma once

#include "app/CutPage.h"
#include "app/OptionsPage.h"
#include "app/RTPlusPage.h"
#include "app/RdsPage.h"
#include "core/files/FileReader.h"
#include "core/rds/RTPlus.h"
#include "core/rds/RdsData.h"
#include "core/scan/Scan.h"
#include "core/settings/Options.h"
#include "core/ts/AudioPids.h"
#include "playback/PlayControl.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTableWidget;
class QTextBlock;
class QTextCursor;
class QWheelEvent;

namespace quillon {

class TfrmAudioPID;
class TLiveTextList;
class TOpeningSnapshot;
class TRecordingFollower;

// What the window knows of the file opened last and of playback. The window sets it; others
// read it through TfrmMain::State().
struct TWindowState {
    QString AudioFileName;
    QString TextFileName;
    TRecordList RecordList;
    std::int64_t Duration = 0;      // the play time of the recording scanned last, in ms
    TRecordingStamp RecordingStamp; // the recording scanned last, as the scan found it
    TPidList PidList;
    std::uint16_t SelectedPid = 0;
    TPlayControl Play;   // the graph slot, the caret line followed and the external players
    int SleepTime = 700; // "sleeptime": the wait before the second external player starts
};

class TfrmMain : public QMainWindow,
                 private TWindowState,
                 private TRdsPageHost,
                 private TRTPlusPageHost,
                 private TCutPageHost,
                 private TOptionsPageHost {
    Q_OBJECT

public:
    // `commandLineFile`: the first command-line parameter, opened at the first activation.
    explicit TfrmMain(QString commandLineFile = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The one entry through which a file reaches the window: a recording is scanned (after
    // the rescan question when its text file exists), a saved list is shown again and its
    // recording looked for, and the search is repeated over the new list. Errors end the
    // opening and are shown in the error box.
    void OpenFile(const QString& path) override;
    // A file from a later start or a drop: opened at once, or after the opening in progress
    // ends. `opened` runs once OpenFile has returned.
    void OpenWhenIdle(const QString& path, std::function<void()> opened = {});
    // True while OpenFile runs (question, PID dialog, scan).
    bool IsOpening() const { return opening_; }
    // The file opened last, its records and playback, read-only.
    const TWindowState& State() const { return *this; }

    // The program's creation steps after the designed state: settings, stay-on-top, the
    // external players, drops. Errors are shown; the window stays usable.
    void FormCreate();
    // At exit: the window's position, then the options when "Optionen automatisch speichern"
    // is checked. A failure is shown and ends the saving.
    void FormDestroy();
    // The settings file of this program (QUILLON_INI, beside the program, or per user).
    static std::string SettingsFile();

signals:
    // OpenFile has finished, whether it opened the file, ignored it or failed.
    void OpenFileFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // An opening that fails puts the page "RDS" back as it was.
    friend class TOpeningSnapshot;
    // The bench times the list build on more records than a recording could hold.
    friend struct TWindowBench;

    // Controls, named as their objectName.
    QTabWidget* PageControl1;
    TRdsPage* TabSheet1;     // "RDS"
    TRTPlusPage* TabSheet3;  // "RT-Plus"
    TOptionsPage* TabSheet2; // "Optionen"
    TCutPage* TabSheet4;     // "Schnitt"

    QProgressBar* ProgressBar;
    QLabel* lblLive; // "Aufnahme läuft" while a growing recording is followed
    QMenu* PopupMenu;
    QAction* pmSend;
    QAction* N1;
    QAction* pmFront;

    TfrmAudioPID* frmAudioPID;

    // The RDS text file of a path (empty when there is none); switches "Abspielen" on for
    // ".mp2", off for ".ts" and saved lists.
    QString TextFileNameFor(const QString& path);
    // The scan of a recording into RecordList, moving the progress bar, then the list build.
    void ScanMpegAudioFile(const QString& path);
    void ScanTransportStreamFile(const QString& path);
    // Finds the audio PIDs of a transport stream into PidList and the PID dialog's chooser.
    void FindAudioPids(const QString& path);
    // Rebuilds the list from RecordList with the options as the page "Optionen" holds them now;
    // enables "Aktualisieren".
    void BuildTextList() override;
    // Shows a saved list file, unchanged.
    void LoadTextFile(const QString& path);

    // ---- Settings, start-up and files from outside (MainWindowSettings.cpp)
    // The first activation opens commandLineFile_ when it names an existing file.
    void FormActivate();
    // Applies the settings file to the window and its controls; "Speichern" ends disabled.
    void LoadSettings();
    // Makes the window stay on top as "Immer im Vordergrund" is checked, or a normal window.
    void ApplyStayOnTop();
    // "Sende an Filterliste": the selection's first line (at most 254 characters) becomes
    // a new entry.
    void pmSendClick();
    // "Immer im Vordergrund" after the entry has inverted its check mark.
    void pmFrontClick();
    // The page `leaving` is about to give way to another.
    void PageControl1Changing(QWidget* leaving);
    QString commandLineFile_; // the first command-line parameter

    // ---- Playback (MainWindowPlayback.cpp)
    // Ctrl + wheel on the page "RDS" moves the volume by 4.
    void RichEditMouseWheel(QWheelEvent* event);
    // The play button's caption after a page change.
    void RefreshPlayCaption();
    // Looks for the external players; a missing one that is checked gives way to "Intern".
    void DetectExternalPlayers();

    // What the page "RDS" gets of the window (with OpenFile and BuildTextList).
    QString ListFileName() const override { return TextFileName; }
    TPlayRequest PrepareToPlay() override;
    // What the page "RT-Plus" gets.
    const TRecordList& Records() const override { return RecordList; }
    // What the page "Schnitt" gets.
    void StopListPlayback() override;
    int PlayVolume() const override;
    QTextBlock ListCaretLine() const override;
    void ShowCutProgress(int percent) override;
    // ... and the page "Optionen"; both store their settings in the one file.
    std::string SettingsPath() const override { return SettingsFile(); }
    void VolumeChange(int volume) override;

    void CreatePopupMenu();
    void FixSize();

    void OpenFileSteps(const QString& path);
    // A scan's progress on the bar, which is drawn while the scan holds the thread.
    TProgress ScanProgress();
    // Whether the internal player is playing.
    bool GraphRunning() const { return Play.Running(); }
    void ShowPopupMenu(const QPoint& globalPos);

    bool opening_ = false;

    // ---- Following a growing recording (MainWindowFollow.cpp)
    // Watches the recording just scanned; once it grows, the list, the RT+ table and the titles
    // grow with it.
    void StartFollowing(const QString& path, std::uint16_t pid);
    // Ends following, as when another file is opened.
    void StopFollowing();
    void FollowGrown();
    // A minute without growth: the recording is scanned once more as a finished one.
    void FollowEnded();
    std::unique_ptr<TRecordingFollower> follower_;
    std::unique_ptr<TLiveTextList> liveList_; // the list's lines without the automatic filter
    std::size_t liveRecords_ = 0;             // records given to liveList_
    std::size_t liveLines_ = 0;               // its lines shown
    void ConnectPlayback();
    bool PlaybackEventFilter(QObject* watched, QEvent* event);
    ulong lastWheelTimestamp_ = 0;

    void ConnectOptions();
    // Drags and drops of files over controls that take drops of their own.
    bool DropEventFilter(QObject* watched, QEvent* event);
    void AcceptDroppedFiles();
    void RunPendingOpens();
    struct TPendingOpen {
        QString Path;
        std::function<void()> Opened;
    };
    std::deque<TPendingOpen> pendingOpens_;
    bool runningPendingOpens_ = false;
    bool activated_ = false;
    QWidget* shownPage_ = nullptr; // the page shown before a page change
};

} // namespace quillon
