// A small INI file layer with private-profile semantics. A reader takes one snapshot of the file
// when it is made and answers every key from it, so a file replaced meanwhile never gives a mix
// of two versions; every write goes straight to the file. Values are Windows-1252 bytes, never
// converted.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

class TIniUpdate;

// Reading rules:
// - Section and key names are compared without regard to ASCII case, trimmed of blanks.
// - A string value is trimmed of leading and trailing blanks, then one pair of enclosing
//   single or double quotation marks is removed; at most kMaxValueLength bytes are returned.
//   A missing section or key gives the default; a key with an empty value gives "".
// - An integer is "0x"/"0X" followed by hex digits, "$" followed by hex digits, or decimal
//   with an optional sign; anything else ("12abc", "", "0x", "-0x10") or a number outside the
//   32-bit range gives the default.
// - A Boolean is an integer; non-zero is true.
// Lines before the first section header belong to no section. When a section occurs more
// than once, its parts are searched in file order.
//
// Writing rules: every write rewrites the whole file atomically (temporary file in the same
// folder, fsync, rename), keeping all other lines, comments and their order, with CR LF line
// ends. A new key goes to the end of its section, a new section to the end of the file.
// A value whose blanks would be lost by the reader, or that is itself enclosed in a pair of
// quotation marks, is written inside double quotes, so every written value reads back as
// written. The file is created when missing; missing folders are not.
// Failures throw TFileError "In <full file name> kann nicht geschrieben werden. <cause>" (the
// system's description of what failed), and without a cause for names and values that the
// format cannot hold (line breaks, '=' in a key, ']' in a section).
class TIniFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    // Reads the file once; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string path);

    const std::string& Path() const { return path_; }
    bool Exists() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Names in file order, each once (the spelling of its first occurrence).
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadKeys(std::string_view section) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseSection(std::string_view section);

private:
    void Load();
    const std::string* FindRawValue(std::string_view section, std::string_view key) const;

    std::string path_;
    std::vector<std::string> lines_;
    // The line of each key's first occurrence, by "section\nkey" in lower case.
    std::unordered_map<std::string, std::size_t> keys_;
};

// Several writes applied one after the other, exactly as single writes would be, to a copy
// of the file read at construction, and stored in one atomic rewrite by Commit(). A write
// that the format cannot hold throws at once and leaves the pending changes as they were.
class TIniUpdate {
public:
    explicit TIniUpdate(const TIniFile& file);

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseSection(std::string_view section);

    void Commit();

private:
    // err: the errno value of a failed read or write, 0 for a text the format cannot hold.
    [[noreturn]] void Fail(int err = 0) const;
    void Index();

    std::string path_;
    std::vector<std::string> lines_;
    // The line of each key's first occurrence ("section\nkey" in lower case), and where a new
    // key of each section goes (by its name in lower case).
    std::unordered_map<std::string, std::size_t> keys_;
    std::unordered_map<std::string, std::size_t> insertAt_;
};

// Parses an integer value by the reading rules above; false when it is not one.
bool ParseIniInteger(std::string_view text, int& value);

} // namespace quillon
