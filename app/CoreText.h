// The one place where the window's Unicode text meets the core's Windows-1252 bytes and
// where file names are turned into the native bytes the core opens.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace quillon {

// Windows-1252 bytes of the core -> Unicode, and back ('?' for what 1252 cannot hold).
QString FromCore(const std::string& text);
std::string ToCore(const QString& text);

// A text's lines split at '\n' (an empty text has none), converted in one pass.
std::vector<std::string> ToCoreLines(const QString& text);
// The lines joined with '\n', as one text for the list.
QString FromCoreLines(const std::vector<std::string>& lines);

// A file name as the bytes the file system uses, and back.
std::string NativePath(const QString& path);
QString FromNativePath(const std::string& path);

// The RDS text file of a recording or a saved list (core/files/TextFileName.h) for a file name
// of the window; empty when there is none.
QString TextFileNameFor(const QString& path);

} // namespace quillon
