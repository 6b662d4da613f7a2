// KMXRES.DLL: the texts shared by every language: window class names, the
// error-log layout, the classroom receive-trace lines and the splash texts.
// The trace and log files are written in German like every other trace file.
#include "standins/resource/resource_table.h"

// Set during static initialization by calling StandinKeyIcons(). A static initializer in another
// file may run before this one, because the order across files is unspecified, and would then read
// it as null.
const u16* const kKeyIconTable = StandinKeyIcons();

// Text 60 frames the error log. Text 3 sits between bars of the same character, so both keep the
// log's frame in one style.
#define FRAME_LINE "=============================================================================="
// Shared by texts 54 and 61, so those two separators always print identically.
#define RULE_LINE "------------------------------------------------------------------------------"

// Entries must stay sorted by number. The numbers have gaps (12–50, 120–132, 134, 137–139), so a
// lookup has to search by number, not by index. The German texts write umlauts as "ue" and "oe",
// which keeps every byte plain ASCII inside CP1252. Each format's specifiers must match what its
// callers pass; for example, text 62 given 3 prints "1/50  Bild spiegeln, Kennung 3".
const ResourceText kResourceTexts[] = {
    // Window class names and captions, formatted with the control-system name.
    {1, "KAMEX32 %s"},
    {2, "KAMEX32-NLV %s"},

    // Error log "_errlog.dbg".
    {3, "===                       KAMEX32 Fehlerprotokoll                          ==="},
    {4, "===  angelegt am %02d.%02d.%02d um %02d:%02d:%02d"},
    {5, "%02d.%02d.%02d  %02d:%02d:%02d   Kanal %d"},
    {6, "Satz        : %s"},
    {7, "Programm    : %s (Zyklenverzeichnis)"},
    {8, "Programm    : %s"},
    {9, "Satznummer  : %d"},
    {10, "Bewegung    : G%d"},
    {11, "Achse %c: Grenze B %s %s, Grenze A %s %s, Wert %s %s"},
    {51, "Systemalarm %u"},
    {52, "Alarm der Achssteuerung %u"},
    {53, "SPS-Alarm %u"},
    {54, RULE_LINE},
    {60, FRAME_LINE},
    {61, RULE_LINE},

    // Classroom receive trace "_NLVTR.DBG": one line per message.
    {62, "1/50  Bild spiegeln, Kennung %u"},
    {63, "1/52  Fremdes Bild anzeigen"},
    {64, "1/51  Tasten weiterleiten"},
    {65, "1/53  Tasten ueberwachen"},
    {66, "1/55  Spiegeln aus"},
    {67, "1/54  Lokales Arbeiten"},
    {68, "1/56  Bild neu aufbauen"},
    {69, "1/57  Anmeldung: Version %u, Projekt %s, Station %s"},
    {70, "1/58  Anmeldung angenommen: %s"},
    {71, "1/59  Anmeldung abgelehnt: %s"},
    {72, "1/63  Abmeldung: %s"},
    {73, "1/64  %s"},
    {74, "1/65  Lehrer aktiv: %s"},
    {75, "1/66  %s"},
    {76, "1/67  Text %u von %s"},
    {77, "1/68  Text %u, Zeile %u von %s: %s"},
    {78, "1/69  Textende %u von %s"},
    {79, "1/70  Dateiuebertragung %u"},
    {80, "1/71  Datei %u: %s"},
    {81, "1/72  Block %u, Laenge %u: %s"},
    {82, "1/73  Dateiende %u"},
    {83, "1/74  Quittung %u"},
    {84, "1/75  Uebertragungsende %u"},
    {85, "1/76  Dateianforderung %u"},
    {86, "1/78  Datei angeboten: %s"},
    {87, "1/81  %s"},
    {88, "1/83  Dateien an Lehrer"},
    {89, "1/85  Titel: %s"},
    {90, "1/86  Keine Antwort %u von %s"},
    {91, "  100 Rahmenbox %d %d %d %d Farbe %d erhaben %d"},
    {92, "  101 Rechteck %d %d %d %d Farbe %d"},
    {93, "  102 Zeile %d"},
    {94, "  103 Position %d %d"},
    {95, "  104 Rahmen %d %d %d %d Farbe %d"},
    {96, "  105 Text %d %d Laenge %d Farbe %d Versatz %d: %s"},
    {97, "  119 Text mit Cursor %d %d Spalte %d Breite %d: %s"},
    {98, "  120 Textband %d %d Laenge %d: %s"},
    {99, "  106 Stift %d"},
    {100, "  107 Attribut %d"},
    {101, "  108 Linie %d %d"},
    {102, "  109 Bogen %d %d %d %d Mitte %d %d Richtung %d"},
    {103, "  110 Bogen Mitte %d %d Radius %d Start %d Winkel %d"},
    {104, "  111 Bogen %d %d Mitte %d %d Radius %d"},
    {105, "  112 Clip %d %d %d %d"},
    {106, "  113 Ausschluss %d %d %d %d"},
    {107, "  114 Clip aus"},
    {108, "  115 Klammertext Breite %d Font %d Farbe %d %d %d: %s"},
    {109, "  116 XOR-Marke %d %d Farbe %d Groesse %d"},
    {110, "  118 Invertieren %d %d %d %d %d"},
    {111, "  117 Maskentext Farbe %d %d %d: %s"},
    {112, "2/150 Taste %u: %s %s"},
    {113, "2/151 Taste %u: %s %s"},
    {114, "2/152 Taste %u: %s %s"},
    {115, "4     Bildanforderung %u von %s"},
    {116, "1/84  Tastenhistorie loeschen"},
    {117, "3     Bildpaket %u, Zaehler %u"},
    {118, "3     Paketende"},
    {119, "Meldung %u"},

    // Splash texts.
    {133, "KAMEX32"},
    {135, "CNC-Steuerung"},
    {136, "Version"},
    {140, "Die Steuerung wird gestartet ..."},
};

// Derived from the array's size, so adding or removing an entry needs no second edit. Only the
// sort order has to be kept by hand.
const size_t kResourceTextCount = sizeof kResourceTexts / sizeof kResourceTexts[0];
