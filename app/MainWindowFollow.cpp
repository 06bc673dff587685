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
    follower_ = std::make_unique<TRecordingFollower>(path, pid, RecordingStamp.Size);
    connect(follower_.get(), &TRecordingFollower::Grown, this, &TfrmMain::FollowGrown);
    connect(follower_.get(), &TRecordingFollower::Ended, this, &TfrmMain::FollowEnded);
    connect(follower_.get(), &TRecordingFollower::Failed, this, [this](const QString& message) {
        StopFollowing();
        ShowErrorBox(message, this);
    });
}

void TfrmMain::StopFollowing() {
    follower_.reset();
    liveList_.reset();
    liveRecords_ = 0;
    liveLines_ = 0;
    if (lblLive->isHidden()) return;
    lblLive->hide();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(100);
}

void TfrmMain::FollowGrown() {
    const TRecordList& records = follower_->Scan().Records();
    if (!liveList_) {
        // The list shown stays; lines of later records are added to it.
        liveList_ =
            std::make_unique<TLiveTextList>(TabSheet2->ReadOptions(), ToCore(AudioFileName));
        for (; liveRecords_ < std::min(RecordList.size(), records.size()); ++liveRecords_)
            liveList_->Add(records[liveRecords_]);
        liveLines_ = liveList_->Lines().size();
        lblLive->show();
        ProgressBar->setRange(0, 0);
    }
    for (; liveRecords_ < records.size(); ++liveRecords_) liveList_->Add(records[liveRecords_]);
    RecordList = records;
    Duration = follower_->Scan().PlayTime();
    RecordingStamp = TFileReader(NativePath(AudioFileName)).Stamp();
    const std::vector<std::string>& lines = liveList_->Lines();
    TabSheet1->AppendLines({lines.begin() + static_cast<std::ptrdiff_t>(liveLines_), lines.end()});
    liveLines_ = lines.size();
    TabSheet3->RecordsGrown();
    TabSheet4->GrowTitles(RecordList, Duration, RecordingStamp);
}

void TfrmMain::FollowEnded() {
    const bool grown = follower_->HasGrown();
    StopFollowing();
    if (!grown) return;
    // As for a finished recording: scanned once more, the list built with the automatic filter,
    // and the loudness of its frames measured when the page "Schnitt" needs it.
    opening_ = true;
    RunGuarded(this, [this] {
        const QString path = AudioFileName;
        if (IsAudioStreamFile(NativePath(path)))
            ScanMpegAudioFile(path);
        else
            ScanTransportStreamFile(path);
        TabSheet1->RepeatSearch();
    });
    opening_ = false;
}

} // namespace quillon
