/*
 * Turns the RT+ messages of a recording, taken in record order, into titles with start and end
 * times, and formats their times and names. The walk holds at most one open title: a message for
 * another item, or one with no running item, closes it, and the recording's end closes the last.
 */
#include "core/Titles.h"

#include "core/Cp1252.h"

#include <cstdio>
#include <optional>

namespace quillon {

namespace {

// The text of the message's tag of this type, or nullptr when it has none.
const std::string* TagText(const TRTPlus& p, TRTPlusType type) {
    if (p.Tag1Type == type) return &p.Tag1Text;
    if (p.Tag2Type == type) return &p.Tag2Text;
    return nullptr;
}

class TTitleWalk {
public:
    void Record(const TrdsData& r) {
        const TRTPlus& p = r.RTPlus;
        if (!p.ItemRunning) {
            Close(r.PlayTime);
            return;
        }
        const std::string* title = TagText(p, rtpItemTitle);
        const std::string* artist = TagText(p, rtpItemArtist);
        if (artist && artist->empty()) artist = nullptr;
        if (title && !title->empty()) {
            const std::string titleText = Cp1252ToUtf8(*title);
            const std::string artistText = artist ? Cp1252ToUtf8(*artist) : std::string();
            // An artist that is missing, or arrives only after the title, does not split a song;
            // the toggle separates the same song sent twice in a row.
            const bool starts = !Open || titleText != Open->Title ||
                                (artist && !Open->Artist.empty() && artistText != Open->Artist) ||
                                p.ItemToggle != Toggle;
            if (starts) {
                Close(r.PlayTime);
                Open = TTitle{r.PlayTime, r.PlayTime, artistText, titleText, {}};
                Toggle = p.ItemToggle;
            } else if (Open->Artist.empty()) {
                Open->Artist = artistText;
            }
        } else if (Open && p.ItemToggle != Toggle) {
            Close(r.PlayTime); // a new item that is not a song
        }
        const std::string* album = TagText(p, rtpItemAlbum);
        // The first album received stays; later messages do not change it.
        if (Open && Open->Album.empty() && album) Open->Album = Cp1252ToUtf8(*album);
    }

    void Close(std::int64_t time) {
        if (!Open) return;
        Open->End = time;
        // Drops titles without length, as when two messages share one play time.
        if (Open->End > Open->Start) Titles.push_back(std::move(*Open));
        Open.reset();
    }

    TTitleList Titles;

private:
    std::optional<TTitle> Open;
    std::uint8_t Toggle = 0;
};

} // namespace

TTitleList FindTitles(const TRecordList& records, std::int64_t durationMs) {
    TTitleWalk walk;
    for (const TrdsData& r : records)
        if (r.HasRTPlus) walk.Record(r);
    walk.Close(durationMs);
    // The explicit move is needed because a member of a local is otherwise copied on return.
    return std::move(walk.Titles);
}

std::string TitleTimeText(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
    // 3723004 ms gives "01:02:03.004"; from 100 hours on, the hours take more digits.
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d.%03d", static_cast<long long>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

std::string TitleName(const TTitle& title) {
    if (title.Artist.empty()) return title.Title;
    if (title.Title.empty()) return title.Artist;
    return title.Artist + " - " + title.Title;
}

} // namespace quillon
