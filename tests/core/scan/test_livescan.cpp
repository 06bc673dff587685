// The scan of a recording that arrives piece by piece, and the file it arrives through.
#include "core/files/FileError.h"
#include "core/files/GrowingFile.h"
#include "core/scan/LiveScan.h"
#include "core/scan/Scan.h"
#include "core/titles/Titles.h"

#include "tests/support/Songs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace quillon;
namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Feeds the bytes in pieces of random length (some of a single byte); checks on the way that a
// record counts as complete only once a later one has come.
void FeedInPieces(TLiveScan& scan, const TBytes& data, unsigned seed) {
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n =
            std::min<std::size_t>(data.size() - at, random() % 4 == 0 ? 1 : 1 + random() % 20000);
        scan.Input(data.data() + at, n);
        at += n;
        EXPECT_EQ(scan.CompleteRecords() + (scan.Records().empty() ? 0 : 1), scan.Records().size());
    }
    scan.Finish();
    EXPECT_EQ(scan.CompleteRecords(), scan.Records().size());
}

class LiveScanTest : public quillon::test::TempDirTest {
protected:
    // The records and play time of a scan of the whole file.
    std::pair<TRecordList, std::int64_t> ScanWhole(const TBytes& data, bool ts) {
        const std::string path = (dir / (ts ? "x.ts" : "x.mp2")).string();
        quillon::test::WriteFile(path, std::string(data.begin(), data.end()));
        TRecordList records;
        const std::int64_t duration =
            ts ? ScanTransportStreamFile(path, 257, records) : ScanMpegAudioFile(path, records);
        return {records, duration};
    }
};

} // namespace

TEST_F(LiveScanTest, PiecesGiveTheRecordsOfTheWholeFile) {
    rg::TProgram songs = quillon::test::SongsProgram();
    rg::TProgram aac = songs;
    aac.Audio.Codec = rg::TCodec::Aac;
    aac.Audio.BitrateKbps = 48;
    const TBytes mp2 = rg::MakeMp2(songs, {90000, 0}).Data;
    const TBytes adts = rg::MakeAac(aac, {90000, 0}).Data;
    const TBytes ts = rg::MakeTs({songs}, {90000, 0}).Data;
    // A stream that begins inside a packet, as a pipe opened late does: the scan starts at the
    // next packet, which here loses nothing of the audio.
    TBytes late(ts.begin() + 100, ts.end());
    struct TCase {
        const char* Name;
        const TBytes& Data;
        TLiveScan::TInput Input;
        bool Ts;
    };
    const TCase cases[] = {
        {"mp2", mp2, TLiveScan::TInput::Audio, false},
        {"mp2 detected", mp2, TLiveScan::TInput::Detect, false},
        {"adts detected", adts, TLiveScan::TInput::Detect, false},
        {"ts", ts, TLiveScan::TInput::TransportStream, true},
        {"ts detected", ts, TLiveScan::TInput::Detect, true},
    };
    unsigned seed = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [records, duration] = ScanWhole(c.Data, c.Ts);
        ASSERT_GT(records.size(), 5u);
        TLiveScan scan(c.Input, std::nullopt);
        FeedInPieces(scan, c.Data, ++seed);
        EXPECT_EQ(scan.Records(), records);
        EXPECT_EQ(scan.PlayTime(), duration);
        EXPECT_EQ(scan.IsTransportStream(), c.Ts);
        if (c.Ts) {
            EXPECT_EQ(scan.Pid(), 257);
        }
    }
    TLiveScan scan(TLiveScan::TInput::Detect, std::nullopt);
    FeedInPieces(scan, late, 9);
    EXPECT_TRUE(scan.IsTransportStream());
    EXPECT_EQ(scan.Records(), ScanWhole(ts, true).first);
}

TEST(TitleFinder, ATitleOnceFoundNeverChanges) {
    // Record by record, the titles found are each time the beginning of the final list.
    const TBytes mp2 = rg::MakeMp2(quillon::test::SongsProgram(), {90000, 0}).Data;
    TLiveScan scan(TLiveScan::TInput::Audio, std::nullopt);
    scan.Input(mp2.data(), mp2.size());
    scan.Finish();
    const TTitleList all = FindTitles(scan.Records(), scan.PlayTime());
    ASSERT_EQ(all.size(), 3u);
    TTitleFinder finder;
    for (const TrdsData& r : scan.Records()) {
        finder.Add(r);
        const TTitleList& found = finder.Titles();
        ASSERT_LE(found.size(), all.size());
        EXPECT_TRUE(std::equal(found.begin(), found.end(), all.begin()));
    }
    EXPECT_EQ(finder.Titles().size(), 2u); // the last song lasts to the end
    finder.Finish(scan.PlayTime());
    EXPECT_EQ(finder.Titles(), all);
}

TEST_F(LiveScanTest, AGrowingFileReadsWhatHasArrivedAndNoticesChanges) {
    const fs::path path = dir / "x.mp2";
    quillon::test::WriteFile(path, "abc");
    TGrowingFile file(path.string());
    std::uint8_t buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u); // nothing new: no wait, no end
    EXPECT_FALSE(file.Ended());
    { std::ofstream(path, std::ios::binary | std::ios::app) << "defg"; }
    file.Wait(1000);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(file.Position(), 7u);
    fs::resize_file(path, 2);
    EXPECT_THROW(file.Read(buffer, sizeof buffer), TFileError);

    // Standard input that a writer closes ends.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    {
        TGrowingFile input("-");
        EXPECT_EQ(input.Read(buffer, sizeof buffer), 0u);
        ASSERT_EQ(::write(fds[1], "xy", 2), 2);
        ::close(fds[1]);
        input.Wait(1000);
        EXPECT_EQ(input.Read(buffer, sizeof buffer), 2u);
        EXPECT_FALSE(input.Ended());
        input.Wait(1000);
        EXPECT_EQ(input.Read(buffer, sizeof buffer), 0u);
        EXPECT_TRUE(input.Ended());
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}
