// Time to build the text list of a synthetic 24-hour recording, with the default options
// (automatic filter list on and applying, since the recording is far longer than 30 minutes).
#include "core/rds/RdsData.h"
#include "core/settings/Options.h"
#include "core/text/TextList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace quillon;

namespace {

// A station that repeats each RadioText a few times: slogans, now-playing texts from a
// pool of artists and titles with RT+ tags, and news headlines.
TRecordList SyntheticRecording(int count) {
    static const char* slogans[] = {"Radio Isartal - Die besten Hits der 80er und 90er",
                                    "Radio Isartal 98,5 - Ihr Sender f\xFCr die Region",
                                    "Jetzt anrufen: 0800 123456 - Ihr Musikwunsch",
                                    "www.radio-isartal.de"};
    std::mt19937 rng(42);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    TRecordList records;
    records.reserve(static_cast<std::size_t>(count));
    const std::int64_t day = 86'400'000;
    while (static_cast<int>(records.size()) < count) {
        TrdsData r;
        const unsigned kind = pick(10);
        if (kind < 4) {
            r.RadioText = slogans[pick(4)];
        } else if (kind < 9) {
            const unsigned artist = pick(400);
            const unsigned title = pick(2000);
            const std::string a = "Artist" + std::to_string(artist);
            const std::string t = "Song Nummer " + std::to_string(title) + " Teil" +
                                  std::string(1, static_cast<char>('A' + title % 26));
            r.RadioText = "Sie h\xF6ren " + t + " von " + a;
            r.RTPlus.Tag1Type = rtpItemTitle;
            r.RTPlus.Tag1Text = t;
            r.RTPlus.Tag2Type = rtpItemArtist;
            r.RTPlus.Tag2Text = a;
        } else {
            r.RadioText = "Nachrichten: Meldung " + std::to_string(pick(5000)) + " aus Bayern";
            r.RTPlus.Tag1Type = rtpInfoNews;
            r.RTPlus.Tag1Text = r.RadioText.substr(13);
        }
        const unsigned repeats = 1 + pick(4);
        for (unsigned k = 0; k < repeats && static_cast<int>(records.size()) < count; ++k)
            records.push_back(r);
    }
    for (std::size_t k = 0; k < records.size(); ++k)
        records[k].PlayTime = static_cast<std::int64_t>(k) * day / count + 1000;
    return records;
}

} // namespace

int main() {
    const TOptions options; // defaults: filter list, repeats suppressed, automatic filter
    std::printf("%10s %8s %12s %14s\n", "records", "lines", "best ms", "ns per record");
    for (int count : {25'000, 50'000, 100'000}) {
        const TRecordList records = SyntheticRecording(count);
        double best = 1e300;
        std::size_t lines = 0;
        for (int run = 0; run < 7; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const TTextList list = BuildTextList(records, options, "/rec/x.mp2");
            const auto stop = std::chrono::steady_clock::now();
            lines = list.Lines.size();
            best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
        }
        std::printf("%10d %8zu %12.2f %14.1f\n", count, lines, best, best * 1e6 / count);
    }
    return 0;
}
