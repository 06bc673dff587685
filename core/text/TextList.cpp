#include "core/text/TextList.h"

#include "core/files/TextFile.h"
#include "core/text/EntryFilter.h"
#include "core/text/WordList.h"

#include <algorithm>
#include <optional>

namespace quillon {

namespace {

// The file name and an empty line when WriteFilename is on.
void AddHead(std::vector<std::string>& lines, const TOptions& options,
             const std::string& audioFileName) {
    if (!options.WriteFilename) return;
    // A line break in the name would split the head line in the list and in the file.
    std::string head = audioFileName;
    std::replace_if(
        head.begin(), head.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
    lines.push_back(std::move(head));
    lines.emplace_back();
}

// The options as the entry filter takes them: the filter list without its empty rows.
TOptions FilterOptions(const TOptions& options) {
    TOptions filterOptions = options;
    filterOptions.FilterList = ReadFilterList(options.FilterList);
    return filterOptions;
}

} // namespace

std::vector<std::string> ReadFilterList(const std::vector<std::string>& gridRows) {
    std::vector<std::string> list;
    for (const std::string& row : gridRows)
        if (!row.empty()) list.push_back(row); // blanks only are an entry: no trimming
    return list;
}

std::vector<TRTPlusType> CollectRTPlusTypes(const TRecordList& records) {
    std::vector<TRTPlusType> found{rtpNothing};
    auto add = [&](TRTPlusType t) {
        if (t == rtpNothing) return;
        if (std::find(found.begin(), found.end() - 1, t) != found.end() - 1) return;
        found.back() = t;
        found.push_back(rtpNothing);
    };
    for (const TrdsData& r : records) {
        add(r.RTPlus.Tag1Type);
        add(r.RTPlus.Tag2Type);
    }
    return found;
}

std::vector<std::string> RTPlusChooserItems(const std::vector<TRTPlusType>& typesFound) {
    std::vector<std::string> items;
    items.reserve(typesFound.size());
    for (TRTPlusType t : typesFound) items.push_back(RTPlusTypeName(t).substr(0, 63));
    return items;
}

TTextList BuildTextList(const TRecordList& records, const TOptions& options,
                        const std::string& audioFileName) {
    TTextList list;
    const TOptions filterOptions = FilterOptions(options);

    list.RTPlusTypesFound = CollectRTPlusTypes(records);
    list.ChooserItems = RTPlusChooserItems(list.RTPlusTypesFound);

    AddHead(list.Lines, options, audioFileName);

    // Built whenever the option is on; whether it applies is decided per entry.
    std::optional<TAutoFilterList> autoFilter;
    if (options.AutoFilter) autoFilter = BuildAutoFilterList(records, options.AutoFilterPos);

    TEntryFilter filter(filterOptions, RecordingIsLong(records, options.Minute),
                        autoFilter ? &*autoFilter : nullptr);
    for (const TrdsData& r : records)
        if (filter.AcceptEntry(r.RadioText)) list.Lines.push_back(LineText(r));

    list.AutoSave = options.AutoSave;
    return list;
}

TLiveTextList::TLiveTextList(const TOptions& options, const std::string& audioFileName)
    : filter_(FilterOptions(options), false, nullptr) {
    AddHead(lines_, options, audioFileName);
}

void TLiveTextList::Add(const TrdsData& record) {
    if (filter_.AcceptEntry(record.RadioText)) lines_.push_back(LineText(record));
}

void AutoSaveTextList(const TTextList& list, const std::string& textFileName) {
    if (list.AutoSave) SaveTextFile(textFileName, list.Lines);
}

} // namespace quillon
