// Numbers of the texts that the editor takes from its language library.
#pragma once
#include "platform/sys/types.h"

// Each number goes to LoadResourceString, which asks the language library and falls back to the
// number in decimal when the text is empty, so a missing entry shows up as, for example, "32779".
inline constexpr u32 kStrDescriptionError = 32779;   // %1 section, %2 key
inline constexpr u32 kStrProjectFileMissing = 32780;
inline constexpr u32 kStrValueRefused = 32777;
inline constexpr u32 kStrSectionNotFound = 32781;   // %1 section, %2 file
inline constexpr u32 kStrCannotOpen = 32782;        // %1 file
inline constexpr u32 kStrNothingToChoose = 32783;   // %1 key, %2 file
// Quick edit.
inline constexpr u32 kStrQuickAddress = 61307;
inline constexpr u32 kStrQuickValue = 61308;
inline constexpr u32 kStrUnknownAddress = 61309;
inline constexpr u32 kStrSaveChanges = 61699;
// OnSetMessageString treats this id as idle and shows the application's status text instead of a
// prompt.
inline constexpr u32 kStrIdlePrompt = 57345;
// Main frame and option dialogs.
inline constexpr u32 kStrFolderTitle = 32776;
// The combo lists German first and English second. OnOK compares the typed text case-insensitively
// against both loaded texts, checking German first, so if the two texts were equal German would
// always be chosen.
inline constexpr u32 kStrLanguageEnglish = 61320;
inline constexpr u32 kStrLanguageGerman = 61321;
// Shown as a warning when the combo text is empty or matches neither language entry.
inline constexpr u32 kStrChooseLanguage = 61322;
// Shown in a plain message box after the language changed; the library itself is loaded only at
// start-up.
inline constexpr u32 kStrLanguageAtNextStart = 61323;        // %1 document
// Machine data.
inline constexpr u32 kStrNoDisketteFile = 32789;     // Retry, Cancel
inline constexpr u32 kStrWriteAnyway = 32790;        // Yes, No
inline constexpr u32 kStrOtherMachine = 32791;       // Retry, Cancel
inline constexpr u32 kStrMsdCannotOpen = 32792;      // %1 file; Retry, Cancel
inline constexpr u32 kStrDisketteWriteFailed = 32793;
inline constexpr u32 kStrAlsoDiskette = 32796;       // Yes, No
inline constexpr u32 kStrMsdAddAddress = 32797;      // Yes, No
inline constexpr u32 kStrSpsUpgradeFailed = 32805;
inline constexpr u32 kStrSpsReadFailed = 32811;
inline constexpr u32 kStrMsdNoGroup = 32812;
inline constexpr u32 kStrMsdBadAddress = 32813;
inline constexpr u32 kStrMsdDataBeforeAddress = 32814;
inline constexpr u32 kStrMsdBadGroup = 32815;
inline constexpr u32 kStrMsdOpenText = 32816;
inline constexpr u32 kStrMsdBadValue = 32817;
inline constexpr u32 kStrMsdOutOfRange = 32818;      // %1 section, %2 address
inline constexpr u32 kStrMsdErrorHead = 32819;
inline constexpr u32 kStrMsdErrorLine = 32820;
inline constexpr u32 kStrMsdBadMachineType = 32821;
inline constexpr u32 kStrExportDefaultAc63 = 32785;
inline constexpr u32 kStrExportDefaultAc41 = 32798;
inline constexpr u32 kStrExportTitle = 32799;
inline constexpr u32 kStrExportFilter = 32800;
inline constexpr u32 kStrExportDone = 32801;
inline constexpr u32 kStrExportCannotOpen = 32802;
inline constexpr u32 kStrExportWriteFailed = 32803;
inline constexpr u32 kStrListTitle = 32807;
inline constexpr u32 kStrListMachine = 32808;
inline constexpr u32 kStrListPage = 32809;
inline constexpr u32 kStrListColumns = 32810;
inline constexpr u32 kStrChecksumRefused = 32823;
inline constexpr u32 kStrSideFilesNotWritten = 32824;
inline constexpr u32 kStrMsdKeyNotWritten = 32825;
inline constexpr u32 kStrSideValueRefused = 32826;
// Bus device table.
inline constexpr u32 kStrAxisController = 61300;
inline constexpr u32 kStrPlc = 61301;
inline constexpr u32 kStrChooseKind = 61302;
inline constexpr u32 kStrChooseNumber = 61303;
inline constexpr u32 kStrDeviceExists = 61304;
inline constexpr u32 kStrNoRealDevice = 61305;
inline constexpr u32 kStrRemoveDevice = 61306;
inline constexpr u32 kStrChooseChannel = 61315;
// Texts of our own dialogs and notes (no fixed number elsewhere).
inline constexpr u32 kStrLeftoverBackup = 32900;     // %1 data file
inline constexpr u32 kStrAccessTitle = 32901;
inline constexpr u32 kStrAccessPrompt = 32902;
inline constexpr u32 kStrControlTitle = 32903;
inline constexpr u32 kStrCannotWrite = 32904;        // %1 file
inline constexpr u32 kStrAddDevice = 32905;
inline constexpr u32 kStrRemoveDeviceButton = 32906;
inline constexpr u32 kStrDeviceKind = 32907;
inline constexpr u32 kStrDeviceNumber = 32908;
inline constexpr u32 kStrDeviceChannel = 32909;
inline constexpr u32 kStrOpenButton = 32910;
// OK and Cancel labels of both option dialogs; the About box uses OK alone.
inline constexpr u32 kStrOkButton = 32911;
inline constexpr u32 kStrCancelButton = 32912;
inline constexpr u32 kStrDecimalButton = 32913;
inline constexpr u32 kStrHexadecimalButton = 32914;
inline constexpr u32 kStrBinaryButton = 32915;
inline constexpr u32 kStrBackButton = 32916;
inline constexpr u32 kStrTopButton = 32917;
inline constexpr u32 kStrChooseTitle = 32918;
// The loaded text serves both as the document's path name and as the name given to OnOpenDocument,
// for the INI and the machine-data document alike.
inline constexpr u32 kStrIniDocumentName = 32930;
inline constexpr u32 kStrMsdDocumentName = 32931;
inline constexpr u32 kStrAboutTitle = 32932;
inline constexpr u32 kStrAboutText = 32933;
// Titles and radio labels of the language and measurement dialogs.
inline constexpr u32 kStrLanguageTitle = 32934;
inline constexpr u32 kStrMeasurementTitle = 32935;
inline constexpr u32 kStrMetric = 32936;
inline constexpr u32 kStrInch = 32937;
inline constexpr u32 kStrMenuFile = 32940;
inline constexpr u32 kStrMenuData = 32941;
inline constexpr u32 kStrMenuOptions = 32942;
inline constexpr u32 kStrMenuHelp = 32943;
