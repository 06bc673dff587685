// The name of the RDS text file that belongs to an opened file.
#pragma once

#include <array>
#include <string>

namespace quillon {

// The extension of a path as compared case-sensitively: from the file name's last dot on,
// dot included; empty when the name has no dot.
std::string FileExtension(const std::string& path);

// ".mp2" and ".aac": recordings of one audio stream (MPEG-1 Layer II, or AAC in ADTS frames),
// scanned as they are and played as they are.
bool IsAudioStreamFile(const std::string& path);

// The endings (without the dot) of the recordings a saved list x.rds.txt may belong to, in the
// order x.mp2, x.ts, x.aac is looked for.
inline constexpr std::array<const char*, 3> kRecordingEndings = {"mp2", "ts", "aac"};

// x.ts, x.mp2 and x.aac give x.rds.txt in the same folder; a saved list (".txt" whose path
// contains ".rds.txt") gives itself; anything else gives "". Only the file name x is cut: so
// that the path before ".rds.txt" holds at most 240 characters (none is cut when the folder
// alone has 240 or more), and so that the file name holds at most 255 bytes. Paths are UTF-8:
// characters are counted, not bytes, and never cut in two. The window and quillon-scan both name
// files by it.
std::string TextFileNameFor(const std::string& path);

} // namespace quillon
