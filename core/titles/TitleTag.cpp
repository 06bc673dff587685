/*
 * Builds the tag in memory with TagLib and returns its bytes, which TTitleFile::Open writes ahead
 * of the first audio frame.
 */
#include "core/titles/TitleTag.h"

#include "core/text/Cp1252.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

namespace quillon {

namespace {

TagLib::String Utf8(const std::string& text) {
    return TagLib::String(ValidUtf8(text), TagLib::String::UTF8);
}

void AddText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
    if (text.empty()) return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(Utf8(text));
    tag.addFrame(frame); // the tag owns its frames
}

} // namespace

// A start of 3723004 ms in "Rock.ts" gives "Rock.ts ab 01:02:03.004"; a negative start counts as
// 0.
std::string TitleTagComment(const std::string& recordingName, std::int64_t startMs) {
    return ValidUtf8(recordingName) + " ab " + TitleTimeText(startMs);
}

std::string RenderTitleTag(const TTitle& title, const std::string& recordingName,
                           std::int64_t startMs) {
    TagLib::ID3v2::Tag tag;
    AddText(tag, "TIT2", title.Title);
    AddText(tag, "TPE1", title.Artist);
    AddText(tag, "TALB", title.Album);
    // Added unconditionally, so a title with no known text still gets a tag with one frame.
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setLanguage("deu");
    comment->setText(Utf8(TitleTagComment(recordingName, startMs)));
    tag.addFrame(comment);
    const TagLib::ByteVector data = tag.render();
    // The size is passed along because the tag holds zero bytes, where a plain C string would end.
    return std::string(data.data(), data.size());
}

} // namespace quillon
