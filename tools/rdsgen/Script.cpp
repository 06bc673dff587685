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

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Takes the next blank-separated word off the front of `rest`.
std::string_view NextWord(std::string_view& rest) {
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Splits into words; double quotes group blanks into a word and are removed (\" and \\ escape).
std::vector<std::string> Tokens(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        std::string token;
        bool quoted = false;
        for (; i < s.size() && (quoted || !IsBlank(s[i])); ++i) {
            if (s[i] == '"') {
                quoted = !quoted;
            } else if (quoted && s[i] == '\\' && i + 1 < s.size()) {
                token += s[++i];
            } else {
                token += s[i];
            }
        }
        if (quoted) throw TScriptError("unterminated quote");
        out.push_back(std::move(token));
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

long ParseNumber(std::string_view s, int base, long max, const char* what) {
    std::string text(s);
    if (base == 16 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) text.erase(0, 2);
    if (text.empty()) throw TScriptError(std::string("missing ") + what);
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0 || d >= base) throw TScriptError(std::string("bad ") + what + " '" + text + "'");
    }
    const long value = std::stol(text, nullptr, base);
    if (value > max) throw TScriptError(std::string(what) + " out of range: " + text);
    return value;
}

std::vector<std::uint8_t> ParseHexBytes(const std::vector<std::string>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::string word : words) {
        if (word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0) word.erase(0, 2);
        if (word.empty() || word.size() % 2 != 0) throw TScriptError("bad hex byte '" + word + "'");
        for (std::size_t i = 0; i < word.size(); i += 2)
            bytes.push_back(
                static_cast<std::uint8_t>(ParseNumber(word.substr(i, 2), 16, 255, "hex byte")));
    }
    if (bytes.empty()) throw TScriptError("missing bytes");
    return bytes;
}

// RadioText text: UTF-8 converted to RDS codes, with \xHH, \\ and \" escapes.
std::string ParseRadioText(std::string_view text) {
    text = Trim(text);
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
        if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
            HexDigit(text[i + 3]) >= 0) {
            out += RdsFromUtf8(pending);
            pending.clear();
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else if (next == '\\' || next == '"') {
            pending += next;
            ++i;
        } else {
            pending += '\\';
        }
    }
    return out + RdsFromUtf8(pending);
}

void ParseRadioTextOptions(std::string_view opts, TEvent& e) {
    std::stringstream list{std::string(opts)};
    std::string opt;
    while (std::getline(list, opt, ',')) {
        const std::string_view o = Trim(opt);
        if (o.empty()) continue;
        const auto eq = o.find('=');
        const std::string_view key = o.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? "" : o.substr(eq + 1);
        if (key == "pad" && eq == std::string_view::npos) {
            e.Pad = true;
        } else if (key == "cr" && eq == std::string_view::npos) {
            e.Cr = true;
        } else if (key == "ab") {
            e.AbFlag = static_cast<int>(ParseNumber(value, 10, 1, "ab flag"));
        } else if (key == "dsn") {
            e.Dsn = static_cast<std::uint8_t>(ParseNumber(value, 10, 255, "dsn"));
        } else if (key == "psn") {
            e.Psn = static_cast<std::uint8_t>(ParseNumber(value, 10, 255, "psn"));
        } else {
            throw TScriptError("unknown rt option '" + std::string(o) + "'");
        }
    }
}

int ParseContentType(std::string_view name) {
    const int code = ContentTypeCode(name);
    if (code < 0) throw TScriptError("unknown RT+ content type '" + std::string(name) + "'");
    return code;
}

void ParseRtPlus(std::string_view args, TEvent& e) {
    const auto words = Tokens(args);
    std::vector<TRtPlusTag> tags;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const auto eq = w.find('=');
        if (eq != std::string::npos) {
            const std::string key = w.substr(0, eq);
            const std::string value = w.substr(eq + 1);
            if (key == "toggle") {
                e.ItemToggle = static_cast<int>(ParseNumber(value, 10, 1, "toggle"));
            } else if (key == "running") {
                e.ItemRunning = static_cast<int>(ParseNumber(value, 10, 1, "running"));
            } else if (key == "aid") {
                e.AppId = static_cast<std::uint16_t>(ParseNumber(value, 16, 0xFFFF, "aid"));
            } else {
                TRtPlusTag tag;
                tag.Type = ParseContentType(key);
                if (value.empty()) throw TScriptError("empty RT+ text for " + key);
                tag.Find = value;
                tags.push_back(tag);
            }
            continue;
        }
        if (i + 2 >= words.size()) throw TScriptError("RT+ tag needs TYPE START LEN");
        TRtPlusTag tag;
        tag.Type = ParseContentType(w);
        tag.Start = static_cast<int>(ParseNumber(words[i + 1], 10, 63, "start marker"));
        tag.LengthMarker = static_cast<int>(
            ParseNumber(words[i + 2], 10, tags.empty() ? 63 : 31, "length marker"));
        tags.push_back(tag);
        i += 2;
    }
    if (tags.empty() || tags.size() > 2) throw TScriptError("rtplus needs one or two tags");
    e.Tag1 = tags[0];
    if (tags.size() > 1) e.Tag2 = tags[1];
}

TEvent ParseCommand(std::string_view rest) {
    const std::string_view word = NextWord(rest);
    std::string_view name = word;
    std::string_view opts;
    if (const auto bracket = word.find('['); bracket != std::string_view::npos) {
        if (word.back() != ']') throw TScriptError("bad options in '" + std::string(word) + "'");
        name = word.substr(0, bracket);
        opts = word.substr(bracket + 1, word.size() - bracket - 2);
    }
    TEvent e;
    if (name == "rt") {
        e.Kind = TEventKind::RadioText;
        ParseRadioTextOptions(opts, e);
        e.Text = ParseRadioText(rest);
        return e;
    }
    if (!opts.empty()) throw TScriptError("options only apply to rt");
    if (name == "rtplus") {
        e.Kind = TEventKind::RtPlus;
        ParseRtPlus(rest, e);
    } else if (name == "msg") {
        e.Kind = TEventKind::Message;
        e.Bytes = ParseHexBytes(Tokens(rest));
        if (e.Bytes.size() > 255) throw TScriptError("message longer than 255 bytes");
    } else if (name == "rds") {
        e.Kind = TEventKind::RdsBytes;
        e.Bytes = ParseHexBytes(Tokens(rest));
    } else {
        throw TScriptError("unknown command '" + std::string(name) + "'");
    }
    return e;
}

std::int64_t RequireTime(std::string_view text, const char* what) {
    const std::int64_t ms = ParseTime(text);
    if (ms < 0) throw TScriptError(std::string("bad ") + what + " '" + std::string(text) + "'");
    return ms;
}

// A "silence LENGTH" command; false when the command is another one.
bool ParseSilence(std::string_view rest, TSilence& silence) {
    if (NextWord(rest) != "silence") return false;
    silence.DurationMs = RequireTime(NextWord(rest), "silence length");
    if (!Trim(rest).empty()) throw TScriptError("unexpected text after silence length");
    return true;
}

void ParseLine(std::string_view line, TScript& script) {
    std::string_view rest = line;
    const std::string_view first = NextWord(rest);
    if (first == "end") {
        script.EndMs = RequireTime(NextWord(rest), "end time");
        if (!Trim(rest).empty()) throw TScriptError("unexpected text after end time");
        return;
    }
    if (first == "every") {
        const std::int64_t period = RequireTime(NextWord(rest), "period");
        if (period <= 0) throw TScriptError("period must be positive");
        std::int64_t from = period;
        std::int64_t until = -1;
        while (true) {
            std::string_view probe = rest;
            const std::string_view word = NextWord(probe);
            if (word == "from") {
                from = RequireTime(NextWord(probe), "from time");
            } else if (word == "until") {
                until = RequireTime(NextWord(probe), "until time");
            } else {
                break;
            }
            rest = probe;
        }
        if (TSilence silence; ParseSilence(rest, silence)) {
            silence.TimeMs = from;
            silence.EveryMs = period;
            silence.UntilMs = until;
            script.Silences.push_back(silence);
            return;
        }
        TEvent e = ParseCommand(rest);
        e.TimeMs = from;
        e.EveryMs = period;
        e.UntilMs = until;
        script.Events.push_back(std::move(e));
        return;
    }
    const std::int64_t time = RequireTime(first, "time");
    if (TSilence silence; ParseSilence(rest, silence)) {
        silence.TimeMs = time;
        script.Silences.push_back(silence);
        return;
    }
    TEvent e = ParseCommand(rest);
    e.TimeMs = time;
    script.Events.push_back(std::move(e));
}

} // namespace

bool InSilence(const std::vector<TSilence>& silences, std::int64_t loopMs, std::int64_t timeMs) {
    const std::int64_t t = loopMs > 0 ? timeMs % loopMs : timeMs;
    for (const TSilence& s : silences) {
        if (t < s.TimeMs) continue;
        // The last repetition that starts at or before t.
        const std::int64_t repeat = s.EveryMs > 0 ? (t - s.TimeMs) / s.EveryMs : 0;
        const std::int64_t from = s.TimeMs + repeat * s.EveryMs;
        if (repeat > 0 && s.UntilMs >= 0 && from >= s.UntilMs) continue;
        if (loopMs > 0 && from >= loopMs) continue;
        if (t < from + s.DurationMs) return true;
    }
    return false;
}

std::int64_t ParseTime(std::string_view text) {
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

TScript ParseScript(std::string_view text) {
    TScript script;
    int number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++number;
        std::string_view line = Trim(raw);
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
        if (line.empty() || line.front() == '#') continue;
        try {
            ParseLine(line, script);
        } catch (const std::exception& ex) {
            throw TScriptError("line " + std::to_string(number) + ": " + ex.what());
        }
    }
    return script;
}

TScript LoadScript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TScriptError("cannot read script " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        return ParseScript(buffer.str());
    } catch (const TScriptError& ex) {
        throw TScriptError(path + ": " + ex.what());
    }
}

} // namespace quillon::rdsgen
