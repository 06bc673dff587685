#include "cli/TitleOutput.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace quillon {

namespace {

using json = nlohmann::json;

// A CUE sheet's texts stand in double quotes, which they cannot hold themselves.
std::string CueText(std::string text) {
    for (char& c : text)
        if (c == '"') c = '\'';
    return "\"" + text + "\"";
}

std::string CueSheet(const std::string& path, const TTitleList& titles) {
    std::string out = "FILE " + CueText(std::filesystem::path(path).filename().string()) + " MP3\n";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const TTitle& t = titles[i];
        char track[48];
        std::snprintf(track, sizeof track, "  TRACK %02zu AUDIO\n", i + 1);
        out += track;
        out += "    TITLE " + CueText(t.Title) + "\n";
        if (!t.Artist.empty()) out += "    PERFORMER " + CueText(t.Artist) + "\n";
        // What lies between two titles (speech, news) is the next one's pregap.
        if (i > 0 && titles[i - 1].End < t.Start)
            out += "    INDEX 00 " + CueTime(titles[i - 1].End) + "\n";
        out += "    INDEX 01 " + CueTime(t.Start) + "\n";
    }
    return out;
}

} // namespace

std::string CueTime(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(ms / 60000),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000 * 75 / 1000));
    return text;
}

std::string TitlesOutput(const std::string& path, std::optional<std::uint16_t> pid,
                         std::int64_t durationMs, const TTitleList& titles, TTitleFormat format) {
    std::string out;
    switch (format) {
    case TTitleFormat::Text:
        for (const TTitle& t : titles)
            out +=
                TitleTimeText(t.Start) + "  " + TitleTimeText(t.End) + "  " + TitleName(t) + "\n";
        return out;
    case TTitleFormat::Tsv:
        for (const TTitle& t : titles)
            out += TitleTimeText(t.Start) + "\t" + TitleTimeText(t.End) + "\t" + t.Artist + "\t" +
                   t.Title + "\t" + t.Album + "\n";
        return out;
    case TTitleFormat::Json: {
        json list = json::array();
        for (const TTitle& t : titles)
            list.push_back({{"start_ms", t.Start},
                            {"end_ms", t.End},
                            {"artist", t.Artist},
                            {"title", t.Title},
                            {"album", t.Album}});
        const json file = {{"file", path},
                           {"pid", pid ? json(*pid) : json(nullptr)},
                           {"duration_ms", durationMs},
                           {"titles", list}};
        return file.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    case TTitleFormat::Cue:
        return CueSheet(path, titles);
    }
    return out;
}

} // namespace quillon
