// The user's options as the window's controls hold them; the core reads them from here.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// Defaults are the designed states of the controls. Comments name the control.
struct TOptions {
    bool UseFilterlist = true;   // cbFilterlist "Benutze Filterliste"
    bool Successive = true;      // cbHide "Verhindere wiederholte Einträge"
    bool AutoSave = false;       // cbAutoSave "Automatisches Speichern der Textdatei"
    bool MatchCase = false;      // cbMatchCase "Beachte Groß/Kleinschreibung"
    bool WriteFilename = false;  // cbWriteFilename "Audiodateiname einfügen"
    bool Instance = true;        // cbInstance "Nur eine Instanz zulassen"
    bool AutoSaveOptions = true; // cbAutoSaveOptions "Optionen automatisch speichern"
    int SleepTime = 700;         // "sleeptime", no control; never written
    bool Similar = false;        // cbSimilar "Ähnliche Kombinationen"
    int SimilarPos = 0;          // tbSimilar, 0..100
    bool AutoFilter = true;      // cbAutoFilter "Automatische Filterliste"
    int AutoFilterPos = 70;      // tbAutoFilter, 0..100
    int Minute = 30;             // seMinute, 0..180
    bool OnlyAuto = false;       // cbOnlyAuto "und ohne normaler Filterliste"
    int Volume = 100;            // tbVolume, 0..100
    int Player = 2;              // 0 rbDVBV, 1 rbMPC, 2 rbIntern
    std::vector<std::string>
        FilterList; // the filter grid's non-empty rows, in order (Windows-1252)

    bool operator==(const TOptions&) const = default;
};

// The section "Position": the main window's place and height.
struct TWindowPosition {
    int X = 0;
    int Y = 0;
    int H = 652;
    bool AlwaysOnTop = false;

    bool operator==(const TWindowPosition&) const = default;
};

} // namespace quillon
