// The ID3v2.4 tag at the start of a cut title's file.
#pragma once

#include "core/Titles.h"

#include <string>

namespace quillon {

// The tag's bytes: TIT2 the title, TPE1 the artist, TALB the album (each when known) and a
// comment that names the recording and the title's start, all in UTF-8.
std::string RenderTitleTag(const TTitle& title, const std::string& recordingName);

// The comment: "<recording> ab hh:nn:ss.zzz".
std::string TitleTagComment(const TTitle& title, const std::string& recordingName);

} // namespace quillon
