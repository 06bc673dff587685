/*
 * Turns title lists into listings or CUE blocks. TitlesOutput keeps no state between recordings,
 * whereas TCueSheet carries its track count from one Add to the next, so one object must see the
 * recordings in the order their blocks are written.
 */
#include "cli/TitleOutput.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace quillon {

namespace {

using TJson = nlohmann::json;

} // namespace

std::string CueTime(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    // Division truncates, so the frame stays within 0 to 74: 65432 ms is 1 minute, 5 seconds and
    // 432 * 75 / 1000 = 32 frames, "01:05:32".
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(ms / 60000),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000 * 75 / 1000));
    return text;
}

// Each byte is replaced by one byte, and those from 0x80 up stay, so UTF-8 sequences survive.
// Without the unsigned cast they would be negative where char is signed, and turn into spaces.
std::string CueText(std::string text) {
    for (char& c : text) {
        if (c == '"')
            c = '\'';
        else if (c == '\\')
            c = '/';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return "\"" + text + "\"";
}

TCueSheet::TBlock TCueSheet::Add(const std::string& path, const TTitleList& titles) {
    TBlock block;
    const std::string name = std::filesystem::path(path).filename().string();
    // CUE has no escapes, and another name would not find the file.
    if (name.find_first_of("\"\\\r\n") != std::string::npos) {
        block.Failed = true;
        block.Message = path +
                        ": a CUE sheet cannot name a file whose name holds a double quote, a "
                        "backslash or a line break: no CUE sheet for it\n";
        // Returning before tracks_ moves leaves no gap in the next recording's numbers.
        return block;
    }
    constexpr std::int64_t kCueLimitMs = 100 * 60000; // CUE readers count up to 99:59:74
    std::string& out = block.Text;
    out = "FILE \"" + name + "\" MP3\n";
    bool late = false;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const TTitle& t = titles[i];
        char track[48];
        // After a block of 12 tracks, the next recording starts at TRACK 13.
        std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n", ++tracks_);
        out += track;
        if (tracks_ == 100 && !trackWarned_) {
            trackWarned_ = true;
            block.Message += path + ": tracks from 100 on are written, but CUE readers stop at "
                                    "track 99\n";
        }
        out += "    TITLE " + CueText(t.Title) + "\n";
        if (!t.Artist.empty()) out += "    PERFORMER " + CueText(t.Artist) + "\n";
        // What lies between two titles (speech, news) is the next one's pregap.
        if (i > 0 && titles[i - 1].End < t.Start)
            out += "    INDEX 00 " + CueTime(titles[i - 1].End) + "\n";
        // The first title, and one that touches or overlaps its predecessor, has no INDEX 00, so
        // INDEX 00 always lies before INDEX 01 in time.
        out += "    INDEX 01 " + CueTime(t.Start) + "\n";
        // Testing the start is enough, because an end is written only when it lies before the next
        // start. 5999999 ms still gives 99:59:74.
        late = late || t.Start >= kCueLimitMs;
    }
    if (late)
        block.Message += path + ": times past 99 minutes are written, but CUE readers stop at "
                                "99:59:74\n";
    return block;
}

std::string TitlesOutput(const std::string& path, std::optional<std::uint16_t> pid,
                         std::int64_t durationMs, const TTitleList& titles, TTitleFormat format,
                         const TTitleList* cuts) {
    std::string out;
    switch (format) {
    case TTitleFormat::Text:
        for (const TTitle& t : cuts ? *cuts : titles)
            out +=
                TitleTimeText(t.Start) + "  " + TitleTimeText(t.End) + "  " + TitleName(t) + "\n";
        return out;
    case TTitleFormat::Tsv:
        // cuts must hold one entry per title in the same order, since it is indexed by i without a
        // check.
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const TTitle& t = titles[i];
            out += TitleTimeText(t.Start) + "\t" + TitleTimeText(t.End) + "\t" + t.Artist + "\t" +
                   t.Title + "\t" + t.Album;
            if (cuts)
                out +=
                    "\t" + TitleTimeText((*cuts)[i].Start) + "\t" + TitleTimeText((*cuts)[i].End);
            out += "\n";
        }
        return out;
    case TTitleFormat::Json: {
        TJson list = TJson::array();
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const TTitle& t = titles[i];
            TJson item = {{"start_ms", t.Start},
                          {"end_ms", t.End},
                          {"artist", t.Artist},
                          {"title", t.Title},
                          {"album", t.Album}};
            if (cuts) {
                item["cut_start_ms"] = (*cuts)[i].Start;
                item["cut_end_ms"] = (*cuts)[i].End;
            }
            list.push_back(std::move(item));
        }
        const TJson file = {{"file", path},
                            {"pid", pid ? TJson(*pid) : TJson(nullptr)},
                            {"duration_ms", durationMs},
                            {"titles", list}};
        // Each recording becomes one object on its own line, so several recordings give JSON
        // Lines, not one array. Invalid UTF-8 is replaced, where the default handler would throw.
        return file.dump(-1, ' ', false, TJson::error_handler_t::replace) + "\n";
    }
    }
    return out;
}

} // namespace quillon
