#include "core/titles/Titles.h"

#include "core/text/Cp1252.h"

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

// The tag's text as UTF-8 when the message carries a non-empty one of this type.
std::optional<std::string> TagValue(const TRTPlus& p, TRTPlusType type) {
    const std::string* text = TagText(p, type);
    if (!text || text->empty()) return std::nullopt;
    return Cp1252ToUtf8(*text);
}

// Whether the message names an item that is not a song: a tag other than the dummy and the
// album.
bool NamesOtherItem(const TRTPlus& p) {
    const auto other = [](TRTPlusType t) { return t != rtpNothing && t != rtpItemAlbum; };
    return other(p.Tag1Type) || other(p.Tag2Type);
}

// A known text that the message names otherwise; a text missing on either side never differs.
bool Differs(const std::optional<std::string>& sent, const std::string& open) {
    return sent && !open.empty() && *sent != open;
}

void FillEmpty(std::string& text, const std::optional<std::string>& sent) {
    if (text.empty() && sent) text = *sent;
}

} // namespace

// Stations send title and artist in one message or in two (either first), and flip the item
// toggle once per song, with every message, or never; the rules below give one title per song
// for each of these.
class TTitleWalk {
public:
    void Record(const TrdsData& r) {
        const TRTPlus& p = r.RTPlus;
        if (!p.ItemRunning) {
            Close(r.PlayTime);
            return;
        }
        const std::optional<std::string> title = TagValue(p, rtpItemTitle);
        const std::optional<std::string> artist = TagValue(p, rtpItemArtist);
        const std::optional<std::string> album = TagValue(p, rtpItemAlbum);
        if (!title && !artist) {
            if (open_ && p.ItemToggle != toggle_ && NamesOtherItem(p))
                Close(r.PlayTime); // news, a programme: a new item that is not a song
            else if (open_)
                FillEmpty(open_->Album, album);
            return;
        }
        if (Starts(p, title, artist)) {
            Close(r.PlayTime);
            open_ = TTitle{r.PlayTime, r.PlayTime, {}, {}, {}};
        }
        toggle_ = p.ItemToggle;
        FillEmpty(open_->Artist, artist);
        FillEmpty(open_->Title, title);
        FillEmpty(open_->Album, album);
    }

    void Close(std::int64_t time) {
        if (!open_) return;
        open_->End = time;
        if (open_->End > open_->Start) Titles.push_back(std::move(*open_));
        open_.reset();
    }

    TTitleList Titles;

private:
    // Whether a message that names a title or an artist starts a new title. A flipped toggle
    // with the open title's own title (and an artist that does not contradict it) continues
    // it: some stations flip the toggle with every message.
    bool Starts(const TRTPlus& p, const std::optional<std::string>& title,
                const std::optional<std::string>& artist) const {
        if (!open_ || Differs(title, open_->Title) || Differs(artist, open_->Artist)) return true;
        if (p.ItemToggle == toggle_) return false;
        return !(title && *title == open_->Title);
    }

    std::optional<TTitle> open_;
    std::uint8_t toggle_ = 0; // the open title's item toggle
};

TTitleList FindTitles(const TRecordList& records, std::int64_t durationMs) {
    TTitleFinder finder;
    for (const TrdsData& r : records) finder.Add(r);
    finder.Finish(durationMs);
    return finder.Titles();
}

TTitleFinder::TTitleFinder() : walk_(std::make_unique<TTitleWalk>()) {}
TTitleFinder::~TTitleFinder() = default;
TTitleFinder::TTitleFinder(TTitleFinder&&) noexcept = default;
TTitleFinder& TTitleFinder::operator=(TTitleFinder&&) noexcept = default;

void TTitleFinder::Add(const TrdsData& record) {
    if (record.HasRTPlus) walk_->Record(record);
}

void TTitleFinder::Finish(std::int64_t durationMs) {
    walk_->Close(durationMs);
}

const TTitleList& TTitleFinder::Titles() const {
    return walk_->Titles;
}

std::string TitleTimeText(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[32];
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
