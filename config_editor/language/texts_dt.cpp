// German texts of the configuration editor (SRNQDT.DLL), CP1252.
#include "standins/resource/resource_table.h"

// Each entry pairs a string id with its text, and %1 and %2 are filled in when the message is
// formatted. Letters outside ASCII are written as single-byte escapes. A literal is split after
// such an escape so that the letters after it are never read as more hex digits of the escape.
const ResourceText kResourceTexts[] = {
    {32779, "Fehler in der Kommandobeschreibung: Abschnitt %1, Schl\xFC" "ssel %2."},
    {32780, "Eine Projektdatei fehlt: %1"},
    {32792, "Die Maschinendatendatei %1 kann nicht ge\xF6" "ffnet werden."},
    {32797, "Diese Adresse ist noch nicht definiert. Soll sie aufgenommen werden?"},
    {32805, "Die gesicherten Einstelldaten k\xF6nnen nicht aktualisiert werden."},
    {32811, "Die gesicherten Einstelldaten k\xF6nnen nicht gelesen werden."},
    {32812, "Daten vor der ersten Gruppenzeile."},
    {32813, "Eine Adresse ohne Nummer."},
    {32814, "Daten vor der ersten Adresse der Gruppe."},
    {32815, "Unbekannte Gruppe."},
    {32816, "Ein Text ohne schlie\xDF" "endes Anf\xFChrungszeichen."},
    {32817, "Ein Wert, der weder Zahl noch Text ist."},
    {32818, "Der Wert passt nicht an %1 %2."},
    {32819, "Fehler in den Maschinendaten: "},
    {32820, " Zeile "},
    {32821, "Unbekannter Maschinentyp."},
    {32900, "%1 enth\xE4lt nie gespeicherte \xC4nderungen. Schlie\xDF" "en ohne Speichern stellt den zuletzt gespeicherten Stand wieder her."},
    {32901, "Zugriffsstufe"},
    {32902, "Kennwort:"},
    {32903, "Steuerung"},
    {32904, "%1 kann nicht geschrieben werden."},
    {61699, "\xC4nderungen in %1 speichern?"},
};
// The count follows from the array, so adding or removing a text needs no other change.
const size_t kResourceTextCount = sizeof kResourceTexts / sizeof kResourceTexts[0];
// No key icon table is given for this language.
const u16* const kKeyIconTable = nullptr;
