/*
 * Converts text and file names where Qt's strings meet the byte strings of the core. Text goes
 * through UTF-8 on its way to or from Windows-1252, while file names take Qt's own file name
 * encoding, so a path must not pass through ToCore.
 */
#include "app/CoreText.h"

#include "core/files/TextFileName.h"
#include "core/text/Cp1252.h"

#include <QFile>

namespace quillon {

QString FromCore(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

std::string ToCore(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

std::vector<std::string> ToCoreLines(const QString& text) {
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    const std::string all = ToCore(text);
    std::size_t start = 0;
    // A text with n line ends gives n + 1 lines: "a\nb\n" becomes "a", "b" and an empty third
    // line.
    for (;;) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(all, start);
            return lines;
        }
        lines.emplace_back(all, start, end - start);
        start = end + 1;
    }
}

QString FromCoreLines(const std::vector<std::string>& lines) {
    // Converted as one block: one conversion call instead of one per line.
    std::string joined;
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 1;
    joined.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return FromCore(joined);
}

std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString FromNativePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString TextFileNameFor(const QString& path) {
    // The inner call passes a std::string and so picks the core's overload instead of calling
    // itself.
    return FromNativePath(TextFileNameFor(NativePath(path)));
}

} // namespace quillon
