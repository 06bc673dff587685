// The ID3v2.4 tag at the start of a cut title's file.
#pragma once

#include "core/titles/Titles.h"

#include <cstdint>
#include <string>

namespace quillon {

// The tag's bytes: TIT2 the title, TPE1 the artist, TALB the album (each when known) and a
// comment that names the recording and where in it the file starts (startMs: the play time of
// its first frame), all in UTF-8; bytes of the texts that are no valid UTF-8 become U+FFFD.
std::string RenderTitleTag(const TTitle& title, const std::string& recordingName,
                           std::int64_t startMs);

// The comment: "<recording> ab hh:nn:ss.zzz".
std::string TitleTagComment(const std::string& recordingName, std::int64_t startMs);

} // namespace quillon
