/*
 * Translates RT+ content types to names and back through one string table indexed by the numeric
 * type. Both directions skip the first three characters of an entry, so a name produced here is
 * found again by the lookup.
 */
#include "core/rds/RTPlus.h"

#include <cstring>
#include <strings.h>

namespace quillon {

namespace {

// The order must match TRTPlusType, since the ordinal is the index, and each entry must begin with
// "rtp", because the name functions step over three characters unchecked.
constexpr const char* kIdentifiers[kRTPlusTypeCount] = {
    "rtpNothing",
    "rtpItemTitle",
    "rtpItemAlbum",
    "rtpItemTracknumber",
    "rtpItemArtist",
    "rtpItemKomposition",
    "rtpItemMovement",
    "rtpItemConductor",
    "rtpItemComposer",
    "rtpItemBand",
    "rtpItemComment",
    "rtpItemGenre",
    "rtpInfoNews",
    "rtpInfoNewsLocal",
    "rtpInfoStockmarket",
    "rtpInfoSport",
    "rtpInfoLottery",
    "rtpInfoHoroscope",
    "rtpInfoDailyDiversion",
    "rtpInfoHealth",
    "rtpInfoEvent",
    "rtpInfoSzene",
    "rtpInfoCinema",
    "rtpInfoTV",
    "rtpInfoDateTime",
    "rtpInfoWeather",
    "rtpInfoTraffic",
    "rtpInfoAlarm",
    "rtpInfoAdvertisement",
    "rtpInfoURL",
    "rtpInfoOther",
    "rtpStationnameShort",
    "rtpStationnameLong",
    "rtpProgrmNow",
    "rtpProgramNext",
    "rtpProgramPart",
    "rtpProgramHost",
    "rtpProgramEditorialStaff",
    "rtpProgramRadio",
    "rtpProgramHomepage",
    "rtpProgramSubchannel",
    "rtpPhoneHotline",
    "rtpPhoneStudio",
    "rtpPhoneOther",
    "rtpSMSStudio",
    "rtpSMSOther",
    "rtpEmailHotline",
    "rtpEmailStudio",
    "rtpEmailOther",
    "rtpMMSOther",
    "rtpChat",
    "rtpChatCenter",
    "rtpVoteQuestion",
    "rtpVoteCenter",
    "rtpempty0",
    "rtpempty1",
    "rtpempty2",
    "rtpempty3",
    "rtpempty4",
    "rtpPlace",
    "rtpAppointment",
    "rtpIdentifier",
    "rtpPurchase",
    "rtpGetData",
};

} // namespace

const char* RTPlusTypeIdentifier(TRTPlusType t) {
    // The enum's underlying byte can hold values up to 255, so anything from 64 on falls back to
    // the first identifier.
    return t < kRTPlusTypeCount ? kIdentifiers[t] : "rtpNothing";
}

std::string RTPlusTypeName(TRTPlusType t) {
    // The identifier without "rtp", at most 63 characters.
    return std::string(RTPlusTypeIdentifier(t) + 3).substr(0, 63);
}

// Linear search over the table without its prefixes: "itemartist" matches entry 4 and sets out to
// rtpItemArtist. When nothing matches, out keeps its former value.
bool RTPlusTypeFromName(const std::string& name, TRTPlusType& out) {
    for (int i = 0; i < kRTPlusTypeCount; ++i) {
        if (strcasecmp(kIdentifiers[i] + 3, name.c_str()) == 0) {
            out = static_cast<TRTPlusType>(i);
            return true;
        }
    }
    return false;
}

} // namespace quillon
