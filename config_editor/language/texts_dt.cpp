// German texts of the configuration editor (SRNQDT.DLL), CP1252.
#include "standins/resource/resource_table.h"

const ResourceText kResourceTexts[] = {
    {32779, "Fehler in der Kommandobeschreibung: Abschnitt %1, Schl\xFC" "ssel %2."},
    {32780, "Eine Projektdatei fehlt: %1"},
    {32900, "%1 enth\xE4lt nie gespeicherte \xC4nderungen. Schlie\xDF" "en ohne Speichern stellt den zuletzt gespeicherten Stand wieder her."},
    {32901, "Zugriffsstufe"},
    {32902, "Kennwort:"},
    {32903, "Steuerung"},
    {61699, "\xC4nderungen in %1 speichern?"},
};
const size_t kResourceTextCount = sizeof kResourceTexts / sizeof kResourceTexts[0];
const u16* const kKeyIconTable = nullptr;
