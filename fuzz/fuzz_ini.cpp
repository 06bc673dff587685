// Reads every section and key of an arbitrary file, then writes into it and checks that the
// written values read back and that no other value changed.
#include "core/files/FileError.h"
#include "core/settings/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using quillon::TIniFile;
using quillon::TIniUpdate;

// A default no value can hold, so a found key is told from a missing one.
const std::string kMissing = "\n<missing>";

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A private folder (in memory where possible, as every write syncs) removed at exit.
struct Scratch {
    std::filesystem::path folder;
    Scratch() {
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base)) base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-ini-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const std::string& FilePath() {
    static const Scratch scratch;
    static const std::string path = (scratch.folder / "Quillon.ini").string();
    return path;
}

struct Entry {
    std::string section, key, value;
};

// The first keys of the first sections with their values.
std::vector<Entry> ReadSome(const TIniFile& ini) {
    std::vector<Entry> entries;
    const std::vector<std::string> sections = ini.ReadSections();
    for (std::size_t s = 0; s < sections.size() && s < 8; ++s) {
        const std::vector<std::string> keys = ini.ReadKeys(sections[s]);
        for (std::size_t k = 0; k < keys.size() && k < 8; ++k) {
            std::string value = ini.ReadString(sections[s], keys[k], kMissing);
            Check(value != kMissing);
            Check(value.size() <= TIniFile::kMaxValueLength);
            const int number = ini.ReadInteger(sections[s], keys[k], 12345);
            int parsed = 0;
            const bool isNumber = quillon::ParseIniInteger(value, parsed);
            Check(number == (isNumber ? parsed : 12345));
            Check(ini.ReadBool(sections[s], keys[k], false) == (isNumber && parsed != 0));
            entries.push_back({sections[s], keys[k], std::move(value)});
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string& path = FilePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    TIniFile ini(path);
    const std::vector<Entry> before = ReadSome(ini);

    // The value to write: the input up to its first line break.
    const std::string value = content.substr(0, content.find_first_of("\r\n"));
    std::vector<std::pair<std::string, std::string>> written{{"Fuzz", "k"}};
    if (!before.empty()) written.emplace_back(before.front().section, before.front().key);

    TIniUpdate update(ini);
    for (auto it = written.begin(); it != written.end();) {
        try {
            update.WriteString(it->first, it->second, value);
            ++it;
        } catch (const quillon::TFileError&) {
            it = written.erase(it); // a name the file cannot hold: nothing changed
        }
    }
    update.Commit();

    // A reader answers from the file as it was when it was made: read the result anew.
    const TIniFile after(path);
    const std::string expected = value.substr(0, TIniFile::kMaxValueLength);
    for (const auto& [section, key] : written)
        Check(after.ReadString(section, key, "") == expected);
    for (const Entry& e : before) {
        bool touched = false;
        for (const auto& [section, key] : written)
            touched = touched || (Lower(section) == Lower(e.section) && Lower(key) == Lower(e.key));
        if (!touched) Check(after.ReadString(e.section, e.key, kMissing) == e.value);
        Check(ini.ReadString(e.section, e.key, kMissing) == e.value); // the snapshot stays
    }

    // Erasing a section removes every part of it and nothing else.
    if (!before.empty()) {
        const std::string gone = before.back().section;
        ini.EraseSection(gone);
        for (const std::string& s : ini.ReadSections()) Check(Lower(s) != Lower(gone));
    }
    return 0;
}
