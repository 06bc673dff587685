/*
 * Follows a recording while it grows and prints records, list lines, RT+ rows or titles as soon as
 * they are final, or cuts ended titles out of it. Follow reads the file piece by piece into a live
 * scan; after each piece the printer compares the scan's records with its own counters and gathers
 * text, which is then handed to `print` and stderr. The scan must have its input before the
 * printer's Update, and must be finished before the last one. A recording that ends and a stop
 * from outside close the output differently.
 */
#include "cli/Follow.h"

#include "cli/RecordOutput.h"
#include "cli/TitleOutput.h"
#include "core/files/FileError.h"
#include "core/files/GrowingFile.h"
#include "core/files/TextFile.h"
#include "core/files/TextFileName.h"
#include "core/scan/LiveScan.h"
#include "core/text/Cp1252.h"
#include "core/text/RTPlusTable.h"
#include "core/text/TextList.h"
#include "core/titles/TitleCut.h"
#include "core/titles/Titles.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace quillon {

namespace {

using TJson = nlohmann::json;
using TClock = std::chrono::steady_clock;

// The longest single wait: a stop or a replaced file is noticed within it even when no
// notification comes.
constexpr int kMaxWaitMs = 250;
// 4096 transport stream packets of 188 bytes, 770,048 bytes in all. A read may bring less, so a
// piece can end anywhere.
constexpr std::size_t kReadSize = 188 * 4096;

// `head` is a copy and stays unchanged for the caller; a key present in both takes the value from
// `item`.
TJson With(TJson head, const TJson& item) {
    head.update(item);
    return head;
}

// Turns the live scan's records into output as they become final.
class TFollowPrinter {
public:
    TFollowPrinter(const TFollowRequest& request, const TLiveScan& scan)
        : request_(request), scan_(scan), list_(request.Options, Utf8ToCp1252(request.Path)),
          rows_(request.Type1, request.Type2) {
        // Lines the list holds before its first record are gathered here and go out with the first
        // flush.
        if (request_.Mode == TFollowMode::List && !request_.Save) PrintListLines();
    }

    // What the records known now make final; finished: the recording has ended.
    void Update(bool finished) {
        // Two counters walk the same records. With five records of which four are complete, the
        // fifth goes through Appeared now and through Completed in a later call.
        const TRecordList& records = scan_.Records();
        for (; appeared_ < records.size(); ++appeared_) Appeared(records[appeared_]);
        for (; completed_ < scan_.CompleteRecords(); ++completed_) Completed(records[completed_]);
        // Comes before PrintTitles, so that a title closed by the end of the recording still goes
        // out in this call.
        if (finished && (request_.Mode == TFollowMode::Titles || request_.Mode == TFollowMode::Cut))
            titles_.Finish(scan_.PlayTime());
        // Called even without new records, since a title waiting to be cut depends on the play
        // time alone.
        PrintTitles(finished);
    }

    // The text gathered since the last call.
    std::string Take() { return std::exchange(out_, {}); }
    // Whether a title could not be cut.
    bool Failed() const { return failed_; }
    // Messages for stderr gathered since the last call.
    std::string TakeErrors() { return std::exchange(err_, {}); }

    // A stop: the titles that have ended are cut, even where their pause window is not yet
    // all there.
    void CutEnded() { PrintTitles(true); }

private:
    bool Json() const { return request_.Format == TFollowFormat::Json; }
    bool Tsv() const { return request_.Format == TFollowFormat::Tsv; }
    TJson Head() const {
        const std::optional<std::uint16_t> pid = scan_.Pid();
        return {{"file", request_.Path}, {"pid", pid ? TJson(*pid) : TJson(nullptr)}};
    }

    // A record's text is final as soon as it arrives; only RT+ may still come to it.
    void Appeared(const TrdsData& r) {
        if (request_.Mode == TFollowMode::List) {
            list_.Add(r);
            if (!request_.Save) PrintListLines();
        } else if (request_.Mode == TFollowMode::Raw && !Json()) {
            // Text and TSV lines go out at once. JSON waits for Completed, so that the object
            // holds the record's final RT+.
            out_ += RecordLine(r, Tsv());
        }
    }

    // Takes records whose RT+ can no longer change. List mode has nothing left to do here, as
    // Appeared has already handled the text.
    void Completed(const TrdsData& r) {
        switch (request_.Mode) {
        case TFollowMode::Raw:
            if (Json()) out_ += JsonLine(With(Head(), RecordJson(r)));
            break;
        case TFollowMode::RTPlus:
            // Not every record gives a row; without one nothing is printed.
            if (const std::optional<TRTPlusRow> row = rows_.Add(r)) {
                if (Json())
                    out_ += JsonLine(With({{"file", request_.Path}}, RTPlusRowJson(*row)));
                else
                    out_ += RTPlusRowLine(*row, Tsv());
            }
            break;
        case TFollowMode::Titles:
        case TFollowMode::Cut:
            // Only collected here; PrintTitles decides when a title goes out.
            titles_.Add(r);
            break;
        case TFollowMode::List:
            break;
        }
    }

    // One record may add no line or several, so this prints whatever lies beyond listPrinted_. A
    // line once printed is not taken back.
    void PrintListLines() {
        const std::vector<std::string>& lines = list_.Lines();
        for (; listPrinted_ < lines.size(); ++listPrinted_)
            out_ += Json() ? JsonLine(TJson{{"file", request_.Path},
                                            {"line", JsonText(lines[listPrinted_])}})
                           : ListLine(lines[listPrinted_], Tsv());
    }

    // Prints the titles that have ended, or cuts them once the audio their pause search may
    // look at has arrived (all of them when `all`).
    void PrintTitles(bool all) {
        const TTitleList& titles = titles_.Titles();
        for (; titlesDone_ < titles.size(); ++titlesDone_) {
            const TTitle& t = titles[titlesDone_];
            if (request_.Mode == TFollowMode::Titles) {
                out_ += Json() ? JsonLine(With(Head(), {{"start_ms", t.Start},
                                                        {"end_ms", t.End},
                                                        {"artist", t.Artist},
                                                        {"title", t.Title},
                                                        {"album", t.Album}}))
                               : TitlesOutput(request_.Path, scan_.Pid(), 0, {t},
                                              Tsv() ? TTitleFormat::Tsv : TTitleFormat::Text);
                continue;
            }
            // With an end at 200,000 ms and AdjustMs 5000, the cut waits until the scan has
            // reached 205,000 ms. Returning leaves titlesDone_ on this title, so the next call
            // tries it again and later titles keep their order.
            if (!all && scan_.PlayTime() < t.End + request_.AdjustMs) return;
            Cut(t);
        }
    }

    // Cuts one title out of the recording as it is now: a pass over the file so far.
    void Cut(const TTitle& title) {
        TCutOptions options;
        options.Folder = request_.CutFolder;
        options.Pid = scan_.Pid().value_or(0);
        options.AdjustMs = request_.AdjustMs;
        TCutReport report;
        CutTitles(request_.Path, {title}, options, report);
        for (const std::string& w : report.Written) out_ += w + "\n";
        for (const TCutFailure& f : report.Failures) {
            // A failed cut does not stop the following; it is reported on stderr and turns the
            // exit status to 1 at the end.
            failed_ = true;
            err_ += "quillon-scan: " + request_.Path + ": title \"" + TitleName(f.Title) +
                    "\" at " + TitleTimeText(f.Title.Start) + " not cut: " + f.Message + "\n";
        }
    }

    // Both are references, so the request and the scan must outlive the printer.
    const TFollowRequest& request_;
    const TLiveScan& scan_;
    TLiveTextList list_;
    TRTPlusRowWalk rows_;
    TTitleFinder titles_;
    // Each is the index of the next item to handle and only moves forward, so nothing is printed
    // or cut twice.
    std::size_t appeared_ = 0, completed_ = 0, listPrinted_ = 0, titlesDone_ = 0;
    std::string out_, err_;
    bool failed_ = false;
};

// Any other name throws, which Follow turns into a message and status 1 before anything is read.
TLiveScan::TInput InputOf(const std::string& path) {
    if (path == "-") return TLiveScan::TInput::Detect;
    if (FileExtension(path) == ".ts") return TLiveScan::TInput::TransportStream;
    if (IsAudioStreamFile(path)) return TLiveScan::TInput::Audio;
    throw TFileError(path + ": not a recording (expected .mp2, .aac or .ts)");
}

// The list as "Speichern" writes it, automatic filter included, since the recording is whole.
void SaveList(const TFollowRequest& request, const TRecordList& records, std::string& err) {
    const TTextList list = BuildTextList(records, request.Options, Utf8ToCp1252(request.Path));
    // An empty list writes no file, and says so even when Quiet is set; Quiet only silences the
    // message of success.
    if (list.Lines.empty()) {
        err += request.Path + ": empty list, nothing saved\n";
        return;
    }
    const std::string textFile = TextFileNameFor(request.Path);
    SaveTextFile(textFile, list.Lines);
    if (!request.Quiet) err += "saved " + textFile + "\n";
}

} // namespace

int Follow(const TFollowRequest& request, const std::atomic<bool>& stop,
           const std::function<void(std::string_view)>& print) {
    std::string err;
    // Returns the exit status, so that a caller can report and leave in one statement.
    const auto fail = [&](const std::string& message) {
        err += "quillon-scan: " + message + "\n";
        std::fputs(err.c_str(), stderr);
        return 1;
    };
    try {
        TGrowingFile file(request.Path);
        TLiveScan scan(InputOf(request.Path), request.Pid);
        TFollowPrinter printer(request, scan);
        const auto flush = [&] {
            // The view passed to `print` points into a temporary string and ends with the call, so
            // `print` must not keep it.
            print(printer.Take());
            std::string e = printer.TakeErrors();
            std::fputs(e.c_str(), stderr);
        };
        const auto buffer = std::make_unique<std::uint8_t[]>(kReadSize);
        TClock::time_point grown = TClock::now();
        bool finished = false;
        while (!stop.load()) {
            // While data keeps coming the loop reads on without waiting; only an empty read leads
            // to the checks for the end below.
            if (const std::size_t n = file.Read(buffer.get(), kReadSize)) {
                scan.Input(buffer.get(), n);
                if (scan.NoAudioPid()) return fail(request.Path + ": no audio PID found");
                grown = TClock::now();
                printer.Update(false);
                flush();
                continue;
            }
            printer.Update(false);
            flush();
            int waitMs = kMaxWaitMs;
            if (request.IdleMs) {
                const auto idle =
                    std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - grown)
                        .count();
                if (idle >= *request.IdleMs) finished = true;
                // With IdleMs 2000 and 1900 ms already idle, the wait is 100 ms instead of 250, so
                // the limit is not overshot. A result of zero or less never reaches Wait, because
                // finished is then set.
                waitMs = static_cast<int>(std::min<std::int64_t>(waitMs, *request.IdleMs - idle));
            }
            if (file.Ended()) finished = true;
            if (finished) break;
            file.Wait(waitMs);
        }
        // Only a recording that has ended is finished. After a stop, the last records may stay
        // incomplete and a title still running is neither printed nor cut.
        if (finished) scan.Finish();
        printer.Update(finished);
        if (!finished) printer.CutEnded();
        flush();
        // Also reached after a stop, which saves the list of the records so far.
        if (request.Save) SaveList(request, scan.Records(), err);
        std::fputs(err.c_str(), stderr);
        return printer.Failed() ? 1 : 0;
    } catch (const TStreamReadError& e) {
        // This message gets the path put in front; other exceptions are printed with their own
        // text alone.
        return fail(request.Path + ": " + e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace quillon
