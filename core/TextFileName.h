// The name of the RDS text file that belongs to an opened file.
#pragma once

#include <string>

namespace quillon {

// The extension of a path as compared case-sensitively: from the file name's last dot on,
// dot included; empty when the name has no dot.
std::string FileExtension(const std::string& path);

// x.ts and x.mp2 give x.rds.txt (the part before the extension cut to 240 characters); a saved
// list (".txt" whose path contains ".rds.txt") gives itself; anything else gives "". Paths are
// UTF-8: characters are counted, not bytes. The window and quillon-scan both name files by it.
std::string TextFileNameFor(const std::string& path);

} // namespace quillon
