/*
 * Formats records, list lines and RT+ rows, converting their Windows-1252 text to UTF-8 on the
 * way. The JSON functions return values for JsonLine to serialize; the others return finished
 * lines.
 */
#include "cli/RecordOutput.h"

#include "core/text/Cp1252.h"

namespace quillon {

using TJson = nlohmann::json;

namespace {

TJson RTPlusJson(const TRTPlus& p) {
    // Tags equal to a default-constructed value give null instead of an object.
    if (p == TRTPlus{}) return nullptr;
    return {{"tag1", {{"type", RTPlusTypeName(p.Tag1Type)}, {"text", JsonText(p.Tag1Text)}}},
            {"tag2", {{"type", RTPlusTypeName(p.Tag2Type)}, {"text", JsonText(p.Tag2Text)}}},
            {"toggle", p.ItemToggle},
            {"running", p.ItemRunning}};
}

} // namespace

TJson JsonText(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

std::string JsonLine(const TJson& value) {
    // Indent -1 keeps the value on one line. PrintJsonList in main.cpp strips the closing brace
    // and line break to append an array, so this ending must stay.
    return value.dump(-1, ' ', false, TJson::error_handler_t::replace) + "\n";
}

std::string RecordLine(const TrdsData& record, bool tsv) {
    return tsv ? TimeText(record) + "\t" + Cp1252ToUtf8(record.RadioText) + "\n"
               : Cp1252ToUtf8(LineText(record)) + "\n";
}

TJson RecordJson(const TrdsData& record) {
    return TJson{{"time_ms", record.PlayTime},
                 {"time", TimeText(record)},
                 {"text", JsonText(record.RadioText)},
                 {"rtplus", RTPlusJson(record.RTPlus)}};
}

std::string ListLine(const std::string& line, bool tsv) {
    // The size test comes first so that the fixed positions exist: "00:01:05    Hello" becomes
    // "00:01:05", a tab and "Hello".
    if (tsv && line.size() >= 12 && line[2] == ':' && line[5] == ':' &&
        line.compare(8, 4, "    ") == 0)
        return line.substr(0, 8) + "\t" + Cp1252ToUtf8(line.substr(12)) + "\n";
    return Cp1252ToUtf8(line) + "\n";
}

std::string RTPlusRowLine(const TRTPlusRow& row, bool tsv) {
    const char* sep = tsv ? "\t" : "    ";
    return row.Time + sep + Cp1252ToUtf8(row.Col1) + sep + Cp1252ToUtf8(row.Col2) + "\n";
}

TJson RTPlusRowJson(const TRTPlusRow& row) {
    return TJson{{"time", row.Time}, {"col1", JsonText(row.Col1)}, {"col2", JsonText(row.Col2)}};
}

} // namespace quillon
