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

std::string hexBytes(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
    std::string out;
    char buf[4];
    for (std::size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string statusName(Status status) {
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::Ignored:
        return "ignored";
    case Status::Lost:
        return "lost";
    case Status::Unchecked:
        return "unchecked";
    }
    return "?";
}

std::string kindName(const SentMessage& m) {
    switch (m.kind) {
    case EventKind::RadioText:
        return "rt";
    case EventKind::RtPlus:
        return m.appId == kRtPlusAppId ? "rtplus" : "oda";
    case EventKind::Message:
        return "msg";
    case EventKind::RdsBytes:
        return "rds";
    }
    return "?";
}

std::string manifestText(const Result& result) {
    std::string out = "# rdsgen manifest: time_ms kind status pid frame offset fields...\n";
    out += "# bytes " + std::to_string(result.bytes) + "\n";
    for (const ProgramResult& p : result.programs)
        out += "# program pid " + std::to_string(p.pid) + " frames " + std::to_string(p.frames) +
               " play_ms " + std::to_string(p.playTimeMs) + "\n";
    for (const SentMessage& m : result.messages) {
        std::string line = std::to_string(m.timeMs) + '\t' + kindName(m) + '\t' +
                           statusName(m.status) + '\t' + std::to_string(m.pid) + '\t' +
                           std::to_string(m.frame) + '\t' + std::to_string(m.endOffset) + '\t';
        switch (m.kind) {
        case EventKind::RadioText:
            line += utf8FromCp1252(m.text);
            break;
        case EventKind::RtPlus:
            if (m.appId != kRtPlusAppId) {
                char aid[8];
                std::snprintf(aid, sizeof aid, "%04X", m.appId);
                line += std::string(aid) + '\t' + hexBytes(m.bytes, 5);
                break;
            }
            line += contentTypeName(m.tag1.type) + '\t' + std::to_string(m.tag1.start) + '\t' +
                    std::to_string(m.tag1.lengthMarker) + '\t' + contentTypeName(m.tag2.type) +
                    '\t' + std::to_string(m.tag2.start) + '\t' +
                    std::to_string(m.tag2.lengthMarker) + '\t' + std::to_string(m.itemToggle) +
                    '\t' + std::to_string(m.itemRunning) + '\t' + utf8FromCp1252(m.tag1Text) +
                    '\t' + utf8FromCp1252(m.tag2Text);
            break;
        case EventKind::Message:
        case EventKind::RdsBytes:
            line += hexBytes(m.bytes);
            break;
        }
        out += line + '\n';
    }
    return out;
}

void writeManifest(const std::string& path, const Result& result) {
    writeFile(path, manifestText(result));
}

std::string companionPath(const std::string& tsPath) {
    return tsPath.substr(0, tsPath.size() >= 3 ? tsPath.size() - 3 : 0) + ".txt";
}

void writeCompanion(const std::string& tsPath, const std::vector<Program>& programs) {
    std::string text;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        text += "[Channel" + std::to_string(i) + "]\r\n";
        text += "Name=" + cp1252FromUtf8(programs[i].name) + "\r\n";
        text += "Audio=" + std::to_string(programs[i].pid) + "=MPEG\r\n";
    }
    writeFile(companionPath(tsPath), text);
}

} // namespace quillon::rdsgen
