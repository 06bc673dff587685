// Building the text list from the records of a scan: the RT+ choosers, the optional file
// name head, the automatic filter list and one line per record the entry filter accepts.
#pragma once

#include "core/rds/RTPlus.h"
#include "core/rds/RdsData.h"
#include "core/settings/Options.h"

#include <string>
#include <vector>

namespace quillon {

struct TTextList {
    std::vector<std::string> Lines;            // the list, Windows-1252, without line breaks
    std::vector<TRTPlusType> RTPlusTypesFound; // always ends with rtpNothing
    std::vector<std::string> ChooserItems;     // one name per RTPlusTypesFound entry
    bool AutoSave = false; // the caller saves Lines to the text file (see AutoSaveTextList)
};

// The non-empty rows of the filter grid, in order and unchanged.
std::vector<std::string> ReadFilterList(const std::vector<std::string>& gridRows);

// The distinct content types of all tags in order of first appearance, then rtpNothing.
std::vector<TRTPlusType> CollectRTPlusTypes(const TRecordList& records);

// The chooser item of each type: its name without "rtp", at most 63 characters.
std::vector<std::string> RTPlusChooserItems(const std::vector<TRTPlusType>& typesFound);

// Builds the list for the records with the options as they stand. audioFileName is the
// head line written when WriteFilename is on (Windows-1252, as the list shows it); a line break
// in it becomes '?', so that the head stays one line.
TTextList BuildTextList(const TRecordList& records, const TOptions& options,
                        const std::string& audioFileName);

// The automatic save that ends a build: writes the lines to textFileName when the build
// asked for it. Throws FileError like SaveTextFile.
void AutoSaveTextList(const TTextList& list, const std::string& textFileName);

} // namespace quillon
