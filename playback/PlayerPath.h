// The name under which a player gets a file.
#pragma once

#include <QFileInfo>
#include <QString>

namespace quillon {

// Absolute, so that the name starts at the root: no player reads it as a URL (a folder named
// "http:") or as an option, and players in another working folder find the file.
inline QString PlayerPath(const QString& path) {
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace quillon
