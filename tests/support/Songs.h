// A recording of three songs for the title tests: each separated from what comes before it by
// 0.6 s of near-silence, with RT+ arriving 3 s into the song. The second song's album arrives
// in a message of its own and speech follows it (running bit 0); the third lasts to the end.
#pragma once

#include "tools/rdsgen/RdsGen.h"

namespace quillon::test {

inline const char* const kSongsScript = R"(end 01:30
00:00 rt Radio Isartal
00:03 rt Zoë Brückner - Grüße aus Tölz
00:03 rtplus artist="Zoë Brückner" title="Grüße aus Tölz" toggle=0
every 00:10 from 00:13 until 00:30 rt Zoë Brückner - Grüße aus Tölz
every 00:10 from 00:13 until 00:30 rtplus artist="Zoë Brückner" title="Grüße aus Tölz" toggle=0
00:30 silence 0.6
00:33.6 rt The Lakeside Five - Blue Morning (Harbour Lights)
00:33.6 rtplus title="Blue Morning" artist="The Lakeside Five" toggle=1
00:38 rt The Lakeside Five - Blue Morning (Harbour Lights)
00:38 rtplus album="Harbour Lights" toggle=1
00:55 silence 0.6
00:56 rt Das war Blue Morning, gleich kommt das Wetter
00:56 rtplus 0 0 0 running=0 toggle=1
01:04.4 silence 0.6
01:08 rt Hansi & die Wendelsteiner - Bergfeuer
01:08 rtplus artist="Hansi & die Wendelsteiner" title="Bergfeuer" toggle=0
)";

// The songs as a program of 90 s.
inline rdsgen::TProgram SongsProgram() {
    const rdsgen::TScript s = rdsgen::ParseScript(kSongsScript);
    rdsgen::TProgram p;
    p.Events = s.Events;
    p.Silences = s.Silences;
    return p;
}

} // namespace quillon::test
