// Following a recording that grows while it is open: the list, the RT+ table and the titles of
// the page "Schnitt" grow with it; once it has not grown for a minute, it is scanned again as
// a finished recording.
#include "app/CoreText.h"
#include "app/CutPage.h"
#include "app/ErrorBox.h"
#include "app/MainWindow.h"
#include "app/OptionsPage.h"
#include "app/RTPlusPage.h"
#include "app/RdsPage.h"
#include "app/RecordingFollower.h"
#include "core/files/TextFileName.h"
#include "core/text/TextList.h"

#include <QLabel>
#include <QProgressBar>

namespace quillon {

void TfrmMain::StartFollowing(const QString& path, std::uint16_t pid) {
    StopFollowing();
    Follower = std::make_unique<TRecordingFollower>(path, pid, RecordingStamp.Size);
    connect(Follower.get(), &TRecordingFollower::Grown, this, &TfrmMain::FollowGrown);
    connect(Follower.get(), &TRecordingFollower::Ended, this, &TfrmMain::FollowEnded);
    connect(Follower.get(), &TRecordingFollower::Failed, this, [this](const QString& message) {
        StopFollowing();
        ShowErrorBox(message, this);
    });
}

void TfrmMain::StopFollowing() {
    Follower.reset();
    LiveList.reset();
    LiveRecords = 0;
    LiveLines = 0;
    if (lblLive->isHidden()) return;
    lblLive->hide();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(100);
}

void TfrmMain::FollowGrown() {
    const TRecordList& records = Follower->Scan().Records();
    if (!LiveList) {
        // The list shown stays; lines of later records are added to it.
        LiveList = std::make_unique<TLiveTextList>(TabSheet2->ReadOptions(), ToCore(AudioFileName));
        for (; LiveRecords < std::min(RecordList.size(), records.size()); ++LiveRecords)
            LiveList->Add(records[LiveRecords]);
        LiveLines = LiveList->Lines().size();
        lblLive->show();
        ProgressBar->setRange(0, 0);
    }
    for (; LiveRecords < records.size(); ++LiveRecords) LiveList->Add(records[LiveRecords]);
    RecordList = records;
    Duration = Follower->Scan().PlayTime();
    RecordingStamp = TFileReader(NativePath(AudioFileName)).Stamp();
    const std::vector<std::string>& lines = LiveList->Lines();
    TabSheet1->AppendLines({lines.begin() + static_cast<std::ptrdiff_t>(LiveLines), lines.end()});
    LiveLines = lines.size();
    TabSheet3->RecordsGrown();
    TabSheet4->GrowTitles(RecordList, Duration, RecordingStamp);
}

void TfrmMain::FollowEnded() {
    const bool grown = Follower->HasGrown();
    StopFollowing();
    if (!grown) return;
    // As for a finished recording: scanned once more, the list built with the automatic filter,
    // and the loudness of its frames measured when the page "Schnitt" needs it.
    Opening = true;
    RunGuarded(this, [this] {
        const QString path = AudioFileName;
        if (IsAudioStreamFile(NativePath(path)))
            ScanMpegAudioFile(path);
        else
            ScanTransportStreamFile(path);
        TabSheet1->RepeatSearch();
    });
    Opening = false;
}

} // namespace quillon
