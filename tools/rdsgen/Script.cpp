// Event scripts: the text form of a recording's RDS content.
//
// A script is UTF-8 text with one entry per line; blank lines are ignored.
//
//   # comment                 a line whose first non-blank character is '#'
//   end TIME                  recording length (default of --duration) and period of --loop
//   TIME COMMAND ...          one event, queued at play time TIME
//   every PERIOD [from TIME] [until TIME] COMMAND ...
//                             repeated event: at FROM (default: PERIOD), FROM + PERIOD, ...,
//                             before UNTIL (default: the end of the recording, or of the loop)
//
// TIME and PERIOD: [[H:]M:]S[.fff], e.g. 05, 01:23, 1:02:03.250.
// Times are play times as a receiver counts them (24 ms per frame at 48 kHz).
//
// COMMAND:
//   rt[OPTS] TEXT      RadioText. TEXT is the rest of the line with surrounding blanks removed;
//                      written in "..." it keeps its blanks. \xHH puts the RDS code HH as it is,
//                      \\ a backslash, \" a quote. Characters the RDS set lacks become '?'.
//                      More than 64 characters are cut to 64.
//                      OPTS, optional, in brackets and comma-separated: pad (fill to 64 with
//                      spaces), cr (end with 0x0D), ab=0|1 (A/B flag; default: flips on change),
//                      dsn=N, psn=N. Example: 00:05 rt[cr,ab=1] Queen - Bohemian Rhapsody
//   rtplus TAG [TAG] [toggle=0|1] [running=0|1] [aid=HEX]
//                      RT+ message. TAG is TYPE START LEN with the markers as broadcast (LEN is
//                      the length marker: characters minus one), or TYPE="TEXT", whose markers
//                      come from the first occurrence of TEXT in the RadioText sent last.
//                      TYPE: content type name (ItemTitle, ItemArtist, InfoNews, ...; any case,
//                      "rtp" prefix optional), title, artist, album, or a code 0..63.
//                      A missing second tag is type 0 with markers 0 0. toggle defaults to
//                      flipping whenever the tagged texts change, running to 1, aid to 4BD7.
//                      Examples: 00:05 rtplus ItemTitle 8 16 ItemArtist 0 4 toggle=1
//                                00:05 rtplus title="Bohemian Rhapsody" artist="Queen"
//   msg HEX...         a raw message element, e.g. msg 0A 00 00 03 00 48 69
//   rds HEX...         raw bytes put into the RDS byte stream unframed and unstuffed
//   silence LENGTH     near-silence instead of the music for LENGTH (a time), e.g. the gap
//                      between two songs: 03:20.500 silence 0.8
#include "tools/rdsgen/RdsGen.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace quillon::rdsgen {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Takes the next blank-separated word off the front of `rest`.
std::string_view nextWord(std::string_view& rest) {
    rest = trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Splits into words; double quotes group blanks into a word and are removed (\" and \\ escape).
std::vector<std::string> tokens(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string token;
        bool quoted = false;
        for (; i < s.size() && (quoted || !isBlank(s[i])); ++i) {
            if (s[i] == '"') {
                quoted = !quoted;
            } else if (quoted && s[i] == '\\' && i + 1 < s.size()) {
                token += s[++i];
            } else {
                token += s[i];
            }
        }
        if (quoted) throw ScriptError("unterminated quote");
        out.push_back(std::move(token));
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

long parseNumber(std::string_view s, int base, long max, const char* what) {
    std::string text(s);
    if (base == 16 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) text.erase(0, 2);
    if (text.empty()) throw ScriptError(std::string("missing ") + what);
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0 || d >= base) throw ScriptError(std::string("bad ") + what + " '" + text + "'");
    }
    const long value = std::stol(text, nullptr, base);
    if (value > max) throw ScriptError(std::string(what) + " out of range: " + text);
    return value;
}

std::vector<std::uint8_t> parseHexBytes(const std::vector<std::string>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::string word : words) {
        if (word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0) word.erase(0, 2);
        if (word.empty() || word.size() % 2 != 0) throw ScriptError("bad hex byte '" + word + "'");
        for (std::size_t i = 0; i < word.size(); i += 2)
            bytes.push_back(
                static_cast<std::uint8_t>(parseNumber(word.substr(i, 2), 16, 255, "hex byte")));
    }
    if (bytes.empty()) throw ScriptError("missing bytes");
    return bytes;
}

// RadioText text: UTF-8 converted to RDS codes, with \xHH, \\ and \" escapes.
std::string parseRadioText(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string out;
    std::string pending;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            pending += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == 'x' && i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 &&
            hexDigit(text[i + 3]) >= 0) {
            out += rdsFromUtf8(pending);
            pending.clear();
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            i += 3;
        } else if (next == '\\' || next == '"') {
            pending += next;
            ++i;
        } else {
            pending += '\\';
        }
    }
    return out + rdsFromUtf8(pending);
}

void parseRadioTextOptions(std::string_view opts, Event& e) {
    std::stringstream list{std::string(opts)};
    std::string opt;
    while (std::getline(list, opt, ',')) {
        const std::string_view o = trim(opt);
        if (o.empty()) continue;
        const auto eq = o.find('=');
        const std::string_view key = o.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? "" : o.substr(eq + 1);
        if (key == "pad" && eq == std::string_view::npos) {
            e.pad = true;
        } else if (key == "cr" && eq == std::string_view::npos) {
            e.cr = true;
        } else if (key == "ab") {
            e.abFlag = static_cast<int>(parseNumber(value, 10, 1, "ab flag"));
        } else if (key == "dsn") {
            e.dsn = static_cast<std::uint8_t>(parseNumber(value, 10, 255, "dsn"));
        } else if (key == "psn") {
            e.psn = static_cast<std::uint8_t>(parseNumber(value, 10, 255, "psn"));
        } else {
            throw ScriptError("unknown rt option '" + std::string(o) + "'");
        }
    }
}

int parseContentType(std::string_view name) {
    const int code = contentTypeCode(name);
    if (code < 0) throw ScriptError("unknown RT+ content type '" + std::string(name) + "'");
    return code;
}

void parseRtPlus(std::string_view args, Event& e) {
    const auto words = tokens(args);
    std::vector<RtPlusTag> tags;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const auto eq = w.find('=');
        if (eq != std::string::npos) {
            const std::string key = w.substr(0, eq);
            const std::string value = w.substr(eq + 1);
            if (key == "toggle") {
                e.itemToggle = static_cast<int>(parseNumber(value, 10, 1, "toggle"));
            } else if (key == "running") {
                e.itemRunning = static_cast<int>(parseNumber(value, 10, 1, "running"));
            } else if (key == "aid") {
                e.appId = static_cast<std::uint16_t>(parseNumber(value, 16, 0xFFFF, "aid"));
            } else {
                RtPlusTag tag;
                tag.type = parseContentType(key);
                if (value.empty()) throw ScriptError("empty RT+ text for " + key);
                tag.find = value;
                tags.push_back(tag);
            }
            continue;
        }
        if (i + 2 >= words.size()) throw ScriptError("RT+ tag needs TYPE START LEN");
        RtPlusTag tag;
        tag.type = parseContentType(w);
        tag.start = static_cast<int>(parseNumber(words[i + 1], 10, 63, "start marker"));
        tag.lengthMarker = static_cast<int>(
            parseNumber(words[i + 2], 10, tags.empty() ? 63 : 31, "length marker"));
        tags.push_back(tag);
        i += 2;
    }
    if (tags.empty() || tags.size() > 2) throw ScriptError("rtplus needs one or two tags");
    e.tag1 = tags[0];
    if (tags.size() > 1) e.tag2 = tags[1];
}

Event parseCommand(std::string_view rest) {
    const std::string_view word = nextWord(rest);
    std::string_view name = word;
    std::string_view opts;
    if (const auto bracket = word.find('['); bracket != std::string_view::npos) {
        if (word.back() != ']') throw ScriptError("bad options in '" + std::string(word) + "'");
        name = word.substr(0, bracket);
        opts = word.substr(bracket + 1, word.size() - bracket - 2);
    }
    Event e;
    if (name == "rt") {
        e.kind = EventKind::RadioText;
        parseRadioTextOptions(opts, e);
        e.text = parseRadioText(rest);
        return e;
    }
    if (!opts.empty()) throw ScriptError("options only apply to rt");
    if (name == "rtplus") {
        e.kind = EventKind::RtPlus;
        parseRtPlus(rest, e);
    } else if (name == "msg") {
        e.kind = EventKind::Message;
        e.bytes = parseHexBytes(tokens(rest));
        if (e.bytes.size() > 255) throw ScriptError("message longer than 255 bytes");
    } else if (name == "rds") {
        e.kind = EventKind::RdsBytes;
        e.bytes = parseHexBytes(tokens(rest));
    } else {
        throw ScriptError("unknown command '" + std::string(name) + "'");
    }
    return e;
}

std::int64_t requireTime(std::string_view text, const char* what) {
    const std::int64_t ms = parseTime(text);
    if (ms < 0) throw ScriptError(std::string("bad ") + what + " '" + std::string(text) + "'");
    return ms;
}

// A "silence LENGTH" command; false when the command is another one.
bool parseSilence(std::string_view rest, Silence& silence) {
    if (nextWord(rest) != "silence") return false;
    silence.durationMs = requireTime(nextWord(rest), "silence length");
    if (!trim(rest).empty()) throw ScriptError("unexpected text after silence length");
    return true;
}

void parseLine(std::string_view line, Script& script) {
    std::string_view rest = line;
    const std::string_view first = nextWord(rest);
    if (first == "end") {
        script.endMs = requireTime(nextWord(rest), "end time");
        if (!trim(rest).empty()) throw ScriptError("unexpected text after end time");
        return;
    }
    if (first == "every") {
        const std::int64_t period = requireTime(nextWord(rest), "period");
        if (period <= 0) throw ScriptError("period must be positive");
        std::int64_t from = period;
        std::int64_t until = -1;
        while (true) {
            std::string_view probe = rest;
            const std::string_view word = nextWord(probe);
            if (word == "from") {
                from = requireTime(nextWord(probe), "from time");
            } else if (word == "until") {
                until = requireTime(nextWord(probe), "until time");
            } else {
                break;
            }
            rest = probe;
        }
        if (Silence silence; parseSilence(rest, silence)) {
            silence.timeMs = from;
            silence.everyMs = period;
            silence.untilMs = until;
            script.silences.push_back(silence);
            return;
        }
        Event e = parseCommand(rest);
        e.timeMs = from;
        e.everyMs = period;
        e.untilMs = until;
        script.events.push_back(std::move(e));
        return;
    }
    const std::int64_t time = requireTime(first, "time");
    if (Silence silence; parseSilence(rest, silence)) {
        silence.timeMs = time;
        script.silences.push_back(silence);
        return;
    }
    Event e = parseCommand(rest);
    e.timeMs = time;
    script.events.push_back(std::move(e));
}

} // namespace

bool inSilence(const std::vector<Silence>& silences, std::int64_t loopMs, std::int64_t timeMs) {
    const std::int64_t t = loopMs > 0 ? timeMs % loopMs : timeMs;
    for (const Silence& s : silences) {
        if (t < s.timeMs) continue;
        // The last repetition that starts at or before t.
        const std::int64_t repeat = s.everyMs > 0 ? (t - s.timeMs) / s.everyMs : 0;
        const std::int64_t from = s.timeMs + repeat * s.everyMs;
        if (repeat > 0 && s.untilMs >= 0 && from >= s.untilMs) continue;
        if (loopMs > 0 && from >= loopMs) continue;
        if (t < from + s.durationMs) return true;
    }
    return false;
}

std::int64_t parseTime(std::string_view text) {
    if (text.empty()) return -1;
    std::int64_t total = 0;
    int fields = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t colon = text.find(':', pos);
        const std::string_view part = text.substr(
            pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
        const bool last = colon == std::string_view::npos;
        if (part.empty() || ++fields > 3) return -1;
        std::int64_t whole = 0;
        std::size_t i = 0;
        for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i)
            whole = whole * 10 + (part[i] - '0');
        if (i == 0 || whole > 100000000) return -1;
        std::int64_t ms = 0;
        if (i < part.size()) {
            if (!last || part[i] != '.' || i + 1 == part.size()) return -1;
            std::int64_t scale = 100;
            for (++i; i < part.size(); ++i) {
                if (!std::isdigit(static_cast<unsigned char>(part[i]))) return -1;
                ms += (part[i] - '0') * scale;
                scale /= 10;
            }
        }
        total = total * 60 + whole;
        if (last) return total * 1000 + ms;
        pos = colon + 1;
    }
}

Script parseScript(std::string_view text) {
    Script script;
    int number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++number;
        std::string_view line = trim(raw);
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = trim(line.substr(3));
        if (line.empty() || line.front() == '#') continue;
        try {
            parseLine(line, script);
        } catch (const std::exception& ex) {
            throw ScriptError("line " + std::to_string(number) + ": " + ex.what());
        }
    }
    return script;
}

Script loadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("cannot read script " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        return parseScript(buffer.str());
    } catch (const ScriptError& ex) {
        throw ScriptError(path + ": " + ex.what());
    }
}

} // namespace quillon::rdsgen
