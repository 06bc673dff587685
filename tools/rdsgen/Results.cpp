// What a generated recording tells its users: the manifest of messages and, beside a transport
// stream, the companion file that names its audio PIDs.
//
// Manifest (UTF-8, LF): lines starting with '#' are comments; every other line is one message,
// in stream order per program, with tab-separated fields:
//
//   time_ms  kind  status  pid  frame  offset  FIELDS...
//
//   time_ms  play time (ms) at which a reader has the message complete
//   kind     rt | rtplus | oda (ODA message of another application) | msg | rds (raw bytes)
//   status   ok | ignored | lost | unchecked
//   pid      audio PID of the program in a TS, 0 in an .mp2
//   frame    index of the audio frame (in its program) that carries the UECP stop byte
//   offset   file offset just past that frame (.mp2) or past the TS packet that ends it
//   FIELDS   rt:      text as a reader shows it
//            rtplus:  type1 start1 len1 type2 start2 len2 toggle running text1 text2
//                     (types by name, lengths as length markers; the texts are cut from the
//                     RadioText as sent and cleaned like a received RadioText; they are empty
//                     unless the status is ok)
//            oda:     application id and the five data bytes, hex
//            msg/rds: the bytes, hex, separated by spaces
#include "tools/rdsgen/RdsGen.h"

#include <cstdio>
#include <fstream>

namespace quillon::rdsgen {
namespace {

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
    std::string out;
    char buf[4];
    for (std::size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string StatusName(TStatus status) {
    switch (status) {
    case TStatus::Ok:
        return "ok";
    case TStatus::Ignored:
        return "ignored";
    case TStatus::Lost:
        return "lost";
    case TStatus::Unchecked:
        return "unchecked";
    }
    return "?";
}

std::string KindName(const TSentMessage& m) {
    switch (m.Kind) {
    case TEventKind::RadioText:
        return "rt";
    case TEventKind::RtPlus:
        return m.AppId == kRtPlusAppId ? "rtplus" : "oda";
    case TEventKind::Message:
        return "msg";
    case TEventKind::RdsBytes:
        return "rds";
    }
    return "?";
}

std::string ManifestText(const TResult& result) {
    std::string out = "# rdsgen manifest: time_ms kind status pid frame offset fields...\n";
    out += "# bytes " + std::to_string(result.Bytes) + "\n";
    for (const TProgramResult& p : result.Programs)
        out += "# program pid " + std::to_string(p.Pid) + " frames " + std::to_string(p.Frames) +
               " play_ms " + std::to_string(p.PlayTimeMs) + "\n";
    for (const TSentMessage& m : result.Messages) {
        std::string line = std::to_string(m.TimeMs) + '\t' + KindName(m) + '\t' +
                           StatusName(m.Status) + '\t' + std::to_string(m.Pid) + '\t' +
                           std::to_string(m.Frame) + '\t' + std::to_string(m.EndOffset) + '\t';
        switch (m.Kind) {
        case TEventKind::RadioText:
            line += Utf8FromCp1252(m.Text);
            break;
        case TEventKind::RtPlus:
            if (m.AppId != kRtPlusAppId) {
                char aid[8];
                std::snprintf(aid, sizeof aid, "%04X", m.AppId);
                line += std::string(aid) + '\t' + HexBytes(m.Bytes, 5);
                break;
            }
            line += ContentTypeName(m.Tag1.Type) + '\t' + std::to_string(m.Tag1.Start) + '\t' +
                    std::to_string(m.Tag1.LengthMarker) + '\t' + ContentTypeName(m.Tag2.Type) +
                    '\t' + std::to_string(m.Tag2.Start) + '\t' +
                    std::to_string(m.Tag2.LengthMarker) + '\t' + std::to_string(m.ItemToggle) +
                    '\t' + std::to_string(m.ItemRunning) + '\t' + Utf8FromCp1252(m.Tag1Text) +
                    '\t' + Utf8FromCp1252(m.Tag2Text);
            break;
        case TEventKind::Message:
        case TEventKind::RdsBytes:
            line += HexBytes(m.Bytes);
            break;
        }
        out += line + '\n';
    }
    return out;
}

void WriteManifest(const std::string& path, const TResult& result) {
    WriteFile(path, ManifestText(result));
}

std::string CompanionPath(const std::string& tsPath) {
    return tsPath.substr(0, tsPath.size() >= 3 ? tsPath.size() - 3 : 0) + ".txt";
}

void WriteCompanion(const std::string& tsPath, const std::vector<TProgram>& programs) {
    std::string text;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        text += "[Channel" + std::to_string(i) + "]\r\n";
        text += "Name=" + Cp1252FromUtf8(programs[i].Name) + "\r\n";
        text += "Audio=" + std::to_string(programs[i].Pid) + "=MPEG\r\n";
    }
    WriteFile(CompanionPath(tsPath), text);
}

} // namespace quillon::rdsgen
