// The RDS text file (x.rds.txt): the list's lines as Windows-1252 text, CR LF after each.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// Writes lines to path, each followed by CR LF. An empty list writes nothing and leaves any
// existing file alone. The file is replaced atomically (temporary file in the same folder,
// fsync, rename), so a failed save leaves the previous file as it was.
// Throws TFileError "Datei "<full path>" kann nicht erstellt werden. <cause>" (FullFileName).
void SaveTextFile(const std::string& path, const std::vector<std::string>& lines);

// Reads the lines of path: split at CR LF or a lone LF; a final line break adds no line.
// Throws TFileError "Datei <path> kann nicht geöffnet werden. <cause>".
std::vector<std::string> LoadTextFile(const std::string& path);

} // namespace quillon
