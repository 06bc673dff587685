// Building the text list from the records of a scan: the RT+ choosers, the optional file
// name head, the automatic filter list and one line per record the entry filter accepts.
#pragma once

#include "core/rds/RTPlus.h"
#include "core/rds/RdsData.h"
#include "core/settings/Options.h"
#include "core/text/EntryFilter.h"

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

// The list built record by record while a recording is still arriving: the head and each line
// the entry filter accepts. The automatic filter list needs the whole recording and is not
// applied, so the lines equal BuildTextList's as long as that filter does not act.
class TLiveTextList {
public:
    TLiveTextList(const TOptions& options, const std::string& audioFileName);
    // Adds the record's line when the entry filter accepts it.
    void Add(const TrdsData& record);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    TEntryFilter filter_;
    std::vector<std::string> lines_;
};

// The automatic save that ends a build: writes the lines to textFileName when the build
// asked for it. Throws TFileError like SaveTextFile.
void AutoSaveTextList(const TTextList& list, const std::string& textFileName);

} // namespace quillon
