// RadioText Plus: content types and the tag pair of one RT+ message.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// RT+ content types; the ordinal is the 6-bit code as broadcast.
enum TRTPlusType : std::uint8_t {
    rtpNothing,
    rtpItemTitle,
    rtpItemAlbum,
    rtpItemTracknumber,
    rtpItemArtist,
    rtpItemKomposition,
    rtpItemMovement,
    rtpItemConductor,
    rtpItemComposer,
    rtpItemBand,
    rtpItemComment,
    rtpItemGenre,
    rtpInfoNews,
    rtpInfoNewsLocal,
    rtpInfoStockmarket,
    rtpInfoSport,
    rtpInfoLottery,
    rtpInfoHoroscope,
    rtpInfoDailyDiversion,
    rtpInfoHealth,
    rtpInfoEvent,
    rtpInfoSzene,
    rtpInfoCinema,
    rtpInfoTV,
    rtpInfoDateTime,
    rtpInfoWeather,
    rtpInfoTraffic,
    rtpInfoAlarm,
    rtpInfoAdvertisement,
    rtpInfoURL,
    rtpInfoOther,
    rtpStationnameShort,
    rtpStationnameLong,
    rtpProgrmNow,
    rtpProgramNext,
    rtpProgramPart,
    rtpProgramHost,
    rtpProgramEditorialStaff,
    rtpProgramRadio,
    rtpProgramHomepage,
    rtpProgramSubchannel,
    rtpPhoneHotline,
    rtpPhoneStudio,
    rtpPhoneOther,
    rtpSMSStudio,
    rtpSMSOther,
    rtpEmailHotline,
    rtpEmailStudio,
    rtpEmailOther,
    rtpMMSOther,
    rtpChat,
    rtpChatCenter,
    rtpVoteQuestion,
    rtpVoteCenter,
    rtpempty0,
    rtpempty1,
    rtpempty2,
    rtpempty3,
    rtpempty4,
    rtpPlace,
    rtpAppointment,
    rtpIdentifier,
    rtpPurchase,
    rtpGetData,
};

constexpr int kRTPlusTypeCount = 64;

// The identifier of a content type, e.g. "rtpItemTitle".
const char* RTPlusTypeIdentifier(TRTPlusType t);
// The name shown to the user: the identifier without "rtp", e.g. "ItemTitle".
std::string RTPlusTypeName(TRTPlusType t);
// Looks a shown name up ("ItemTitle", case-insensitive); false when unknown.
bool RTPlusTypeFromName(const std::string& name, TRTPlusType& out);

// The tag pair of one accepted RT+ message.
struct TRTPlus {
    std::string Tag1Text;
    std::string Tag2Text;
    TRTPlusType Tag1Type = rtpNothing;
    TRTPlusType Tag2Type = rtpNothing;
    std::uint8_t ItemToggle = 0;
    std::uint8_t ItemRunning = 0;

    bool operator==(const TRTPlus&) const = default;
};

} // namespace quillon
