// quillon-scan's output of records, list lines and RT+ table rows: as text, tab-separated
// values or JSON, shared by the scan of whole files and the following of growing ones.
#pragma once

#include "core/rds/RdsData.h"
#include "core/text/RTPlusTable.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillon {

// JSON text of a Windows-1252 string.
nlohmann::json JsonText(const std::string& cp1252);
// One line of JSON (invalid UTF-8 replaced), with its line break.
std::string JsonLine(const nlohmann::json& value);

// "hh:nn:ss    text" (tsv: time, tab, text) of a record, with its line break.
std::string RecordLine(const TrdsData& record, bool tsv);
// {"time_ms", "time", "text", "rtplus"} of a record.
nlohmann::json RecordJson(const TrdsData& record);

// A line of the text list in UTF-8 with its line break; tsv splits a record's line into its
// time and its text.
std::string ListLine(const std::string& line, bool tsv);

// "time    col1    col2" (tsv: tab-separated) of an RT+ table row, with its line break.
std::string RTPlusRowLine(const TRTPlusRow& row, bool tsv);
// {"time", "col1", "col2"} of an RT+ table row.
nlohmann::json RTPlusRowJson(const TRTPlusRow& row);

} // namespace quillon
