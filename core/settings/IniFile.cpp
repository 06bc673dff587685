/*
 * Splits an INI file into lines, indexes its keys by line position and answers reads or applies
 * edits on that list. TIniFile holds a snapshot for reading; each of its writes makes a
 * TIniUpdate, which reads the file again, changes its own list of lines and replaces the file in
 * Commit(), after which the snapshot is loaded anew. Both classes use Classify to tell headers,
 * keys and other lines apart, and IndexKey for lookups. The indexes hold positions in lines_, so
 * they must change together with it.
 */
#include "core/settings/IniFile.h"

#include "core/files/AtomicFile.h"
#include "core/files/FileError.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

enum class TLineKind { Other, Section, Key };

// Name and Value point into the classified line, so they hold only while that string is neither
// changed nor destroyed.
struct TLine {
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;  // section or key name, trimmed
    std::string_view Value; // raw text after the first '=' of a key line
};

// A header is "[name]" (the name ends at the first ']', or at the line end without one);
// a key line holds an '='; ';' starts a comment; anything else is kept but means nothing.
TLine Classify(std::string_view text) {
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') return {};
    // Tested before the search for '=', so "[a=b]" is a header and not a key.
    if (t.front() == '[') {
        std::string_view name = t.substr(1);
        name = name.substr(0, name.find(']'));
        return {TLineKind::Section, Trim(name), {}};
    }
    // Only the first '=' splits: "a=b=c" gives the name "a" and the value "b=c". The value keeps
    // its blanks and quotes for Unquote.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return {};
    return {TLineKind::Key, Trim(text.substr(0, eq)), text.substr(eq + 1)};
}

// Reads the file's lines (LF or CR LF). False when it exists but cannot be read; a missing
// file gives no lines.
bool LoadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file counts as success with no lines, which lets an update create it. Another
    // cause, such as denied access, returns false.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = err;
        return false;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    std::size_t start = 0;
    // "a\r\nb\n" gives "a" and "b": a line end at the end of the file starts no further line, and
    // a last line without one is still taken.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::size_t stop = end;
        if (stop > start && content[stop - 1] == '\r') --stop;
        lines.emplace_back(content, start, stop - start);
        start = end + 1;
    }
    return true;
}

// The lookup key of a section's key: both names trimmed, in lower case.
std::string IndexKey(std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    std::string k;
    k.reserve(section.size() + key.size() + 1);
    for (const char c : section) k += LowerAscii(c);
    // A line of the file cannot hold '\n', so "a" with "bc" and "ab" with "c" stay apart. An empty
    // key gives the name under which insertAt_ knows the section.
    k += '\n';
    for (const char c : key) k += LowerAscii(c);
    return k;
}

// Only one pair of quotes goes, and blanks inside it stay. The length limit comes last, so it
// counts the bytes without that pair.
std::string Unquote(std::string_view raw) {
    std::string_view v = Trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v.substr(0, TIniFile::kMaxValueLength));
}

// The counterpart of Unquote: true where reading the bare value back would strip blanks or a pair
// of quotes.
bool NeedsQuotes(std::string_view v) {
    if (v.empty()) return false;
    if (IsBlank(v.front()) || IsBlank(v.back())) return true;
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool ParseIniInteger(std::string_view text, int& value) {
    int base = 10;
    // With nothing behind "0x" the text is taken as decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // Only decimal numbers carry a sign.
    bool negative = false;
    if (base == 10 && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;

    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        // Checked at each digit, so that long input cannot overflow the 64-bit magnitude.
        if (magnitude > limit) return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    // The loop lets 2^31 itself pass for the sake of -2147483648; without the minus, 2147483648 or
    // 0x80000000 is rejected here.
    if (result >= limit) return false;
    value = static_cast<int>(result);
    return true;
}

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
    Load();
}

void TIniFile::Load() {
    if (!LoadLines(path_, lines_)) lines_.clear();
    keys_.clear();
    // Lines before the first section header belong to no section.
    std::optional<std::string_view> section;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TLine line = Classify(lines_[i]);
        if (line.Kind == TLineKind::Section)
            section = line.Name;
        else if (line.Kind == TLineKind::Key && section)
            keys_.try_emplace(IndexKey(*section, line.Name), i); // the first occurrence counts
    }
}

// Returns the whole line, which the callers classify again to get its value. The pointer lasts
// until the next Load().
const std::string* TIniFile::FindRawValue(std::string_view section, std::string_view key) const {
    const auto it = keys_.find(IndexKey(section, key));
    return it == keys_.end() ? nullptr : &lines_[it->second];
}

// Asks the file system now, not the snapshot, so the two can disagree. A directory gives false.
bool TIniFile::Exists() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    const std::string* line = FindRawValue(section, key);
    if (line == nullptr) return std::string(def);
    return Unquote(Classify(*line).Value);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const std::string* line = FindRawValue(section, key);
    int value = def;
    if (line == nullptr || !ParseIniInteger(Unquote(Classify(*line).Value), value)) return def;
    return value;
}

// Text such as "true" is no integer and gives the default.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const std::string& text : lines_) {
        const TLine line = Classify(text);
        if (line.Kind != TLineKind::Section) continue;
        bool known = false;
        for (const std::string& name : names) known = known || EqualNoCase(name, line.Name);
        if (!known) names.emplace_back(line.Name);
    }
    return names;
}

// Walks all parts of the section. at() finds each of these keys because Load() indexed every key
// line below a header; an index other than the line's own position marks a later duplicate.
std::vector<std::string> TIniFile::ReadKeys(std::string_view section) const {
    section = Trim(section);
    std::vector<std::string> names;
    bool inSection = false;
    for (const std::string& text : lines_) {
        const TLine line = Classify(text);
        if (line.Kind == TLineKind::Section) {
            inSection = EqualNoCase(line.Name, section);
        } else if (inSection && line.Kind == TLineKind::Key) {
            // Keys are unique by name within a section, as the lookup sees them.
            if (keys_.at(IndexKey(section, line.Name)) !=
                static_cast<std::size_t>(&text - lines_.data()))
                continue;
            names.emplace_back(line.Name);
        }
    }
    return names;
}

// The update takes only the path from this object and reads the file again, so changes saved since
// the snapshot are kept. If a step throws, Load() is not reached and the snapshot stays as it was.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    TIniUpdate update(*this);
    update.WriteString(section, key, value);
    update.Commit();
    Load();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    TIniUpdate update(*this);
    update.WriteInteger(section, key, value);
    update.Commit();
    Load();
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    TIniUpdate update(*this);
    update.WriteBool(section, key, value);
    update.Commit();
    Load();
}

void TIniFile::EraseSection(std::string_view section) {
    TIniUpdate update(*this);
    update.EraseSection(section);
    update.Commit();
    Load();
}

// Failing here on an unreadable file keeps Commit() from replacing its content with only the new
// lines.
TIniUpdate::TIniUpdate(const TIniFile& file) : path_(file.Path()) {
    if (!LoadLines(path_, lines_)) Fail(errno);
    Index();
}

// For the lines "[Cut]", "A=1", "" and "[B]", the header sets the place for new keys of Cut to 1,
// the key moves it to 2 and the blank line leaves it there; B gets 4. Later parts of a section add
// keys to the lookup but never move its place.
void TIniUpdate::Index() {
    keys_.clear();
    insertAt_.clear();
    std::optional<std::string_view> section; // none before the first header
    std::string sectionKey;
    bool firstPart = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TLine line = Classify(lines_[i]);
        if (line.Kind == TLineKind::Section) {
            section = line.Name;
            sectionKey = IndexKey(line.Name, {});
            firstPart = insertAt_.try_emplace(sectionKey, i + 1).second;
            continue;
        }
        if (!section) continue;
        if (line.Kind == TLineKind::Key) keys_.try_emplace(IndexKey(*section, line.Name), i);
        // A new key goes behind the last content of the first part, before blank lines and
        // comments, which stay with whatever follows.
        const std::string_view t = Trim(lines_[i]);
        if (firstPart && !t.empty() && t.front() != ';') insertAt_[sectionKey] = i + 1;
    }
}

void TIniUpdate::Fail(int err) const {
    const std::string cause = err != 0 ? ". " + ErrorCause(err) : std::string();
    throw TFileError("In " + FullFileName(path_) + " kann nicht geschrieben werden" + cause);
}

void TIniUpdate::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // These checks come before the first change, so a throw leaves the lines untouched. A ']' in
    // the name would end the header early when read back, and a key starting with '[' or ';' would
    // read as a header or a comment.
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos) Fail();
    if (key.empty() || key.front() == '[' || key.front() == ';' || HasLineBreak(key) ||
        key.find('=') != std::string_view::npos)
        Fail();
    if (HasLineBreak(value)) Fail();

    std::string entry(key);
    entry += '=';
    if (NeedsQuotes(value)) {
        entry += '"';
        entry += value;
        entry += '"';
    } else {
        entry += value;
    }

    // Replace the first matching key in any part of the section.
    const std::string indexKey = IndexKey(section, key);
    if (const auto it = keys_.find(indexKey); it != keys_.end()) {
        // The number of lines stays the same, so no index has to move.
        lines_[it->second] = std::move(entry);
        return;
    }

    // Else append after the last key (or other content) of the section's first part.
    const std::string sectionKey = IndexKey(section, {});
    if (const auto it = insertAt_.find(sectionKey); it != insertAt_.end()) {
        const std::size_t at = it->second;
        if (at < lines_.size()) {
            for (auto& [name, line] : keys_)
                if (line >= at) ++line;
            for (auto& [name, position] : insertAt_)
                if (position >= at) ++position;
        } else {
            it->second = at + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        keys_.emplace(indexKey, at);
        return;
    }
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(entry));
    insertAt_.emplace(sectionKey, lines_.size());
    keys_.emplace(indexKey, lines_.size() - 1);
}

void TIniUpdate::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniUpdate::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Drops every part of the section, with its comments and blank lines, up to the next header. Lines
// before the first header stay. The indexes are built anew because the remaining lines move up.
void TIniUpdate::EraseSection(std::string_view section) {
    section = Trim(section);
    std::vector<std::string> kept;
    kept.reserve(lines_.size());
    bool erasing = false;
    for (std::string& text : lines_) {
        const TLine line = Classify(text);
        if (line.Kind == TLineKind::Section) erasing = EqualNoCase(line.Name, section);
        if (!erasing) kept.push_back(std::move(text));
    }
    lines_ = std::move(kept);
    Index();
}

// Each line gets CR LF, so a file read with bare LF ends is converted. lines_ is kept, so more
// writes and another Commit() can follow.
void TIniUpdate::Commit() {
    std::string content;
    for (const std::string& line : lines_) {
        content += line;
        content += "\r\n";
    }
    if (const int err = ReplaceFileContent(path_, content); err != 0) Fail(err);
}

} // namespace quillon
