// The vocabulary of command-description files, shared by every module of the
// editor. Values compare exactly, case included.
#pragma once

namespace desc {

// Keys.
inline constexpr const char* kTitleText = "TitleText";
inline constexpr const char* kStatusText = "StatusText";
inline constexpr const char* kInfoText = "InfoText";
inline constexpr const char* kProtection = "Protection";
inline constexpr const char* kShowType = "ShowType";
inline constexpr const char* kEditType = "EditType";
inline constexpr const char* kParam = "Param";
inline constexpr const char* kCommands = "Commands";
inline constexpr const char* kFile = "File";
inline constexpr const char* kSection = "Section";
inline constexpr const char* kKeyword = "Keyword";
inline constexpr const char* kDefaultValue = "DefaultValue";
inline constexpr const char* kMinValue = "MinValue";
inline constexpr const char* kMaxValue = "MaxValue";
inline constexpr const char* kInternalUnit = "InternalUnit";
inline constexpr const char* kShowUnit = "ShowUnit";
inline constexpr const char* kShowFormat = "ShowFormat";
inline constexpr const char* kShowAttribute = "ShowAttribute";
inline constexpr const char* kMemoryType = "MemoryType";
inline constexpr const char* kStructName = "StructName";
inline constexpr const char* kSpsParam = "SpsParam";
inline constexpr const char* kBitNumber = "BitNumber";
inline constexpr const char* kInvertButton = "InvertButton";
inline constexpr const char* kValueList = "ValueList";

// The root of the menu tree.
inline constexpr const char* kMenu = "Menu";

// ShowType of a menu entry.
inline constexpr const char* kListBox = "LISTBOX";
inline constexpr const char* kCommand = "COMMAND";
inline constexpr const char* kQEditBox = "QEDITBOX";
inline constexpr const char* kEditBox = "EDITBOX";
// ShowType of a parameter.
inline constexpr const char* kCheckButton = "CHECKBUTTON";
inline constexpr const char* kRadioButton = "RADIOBUTTON";
inline constexpr const char* kRadioButtonGroup = "RADIOBUTTONGROUP";
inline constexpr const char* kEditField = "EDITFIELD";
inline constexpr const char* kShowField = "SHOWFIELD";
inline constexpr const char* kComboBox = "COMBOBOX";
inline constexpr const char* kMultiSelect = "MULTISELECT";
inline constexpr const char* kDialogMenu = "DIALOGMENU";
// EditType.
inline constexpr const char* kText = "TEXT";
inline constexpr const char* kNumber = "NUMBER";
inline constexpr const char* kBit = "BIT";
// ShowAttribute.
inline constexpr const char* kDecimal = "DECIMAL";
inline constexpr const char* kHexadecimal = "HEXADECIMAL";
inline constexpr const char* kBinary = "BINARY";
// MemoryType.
inline constexpr const char* kLong = "LONG";
inline constexpr const char* kWord = "WORD";
inline constexpr const char* kByte = "BYTE";
inline constexpr const char* kFloat = "FLOAT";
// Flags and button states.
inline constexpr const char* kYes = "YES";
inline constexpr const char* kNo = "NO";
inline constexpr const char* kOn = "ON";
inline constexpr const char* kOff = "OFF";
inline constexpr const char* kChecked = "1";
inline constexpr const char* kUnchecked = "0";

// Each of the two characters separates list items.
inline constexpr const char* kListSeparators = ";,";
// The way back in a menu, and the mark of a shortened path line.
inline constexpr const char* kBack = "..";
// The file argument of a machine-data value addressed by group and address.
inline constexpr const char* kNoFile = "";

// General machine data used by the bus device table editor.
inline constexpr const char* kGeneralGroup = "$AMSD";
inline constexpr const char* kAddressL0 = "L0";
inline constexpr const char* kAddressB0 = "B0";
inline constexpr const char* kAddressB1 = "B1";
inline constexpr const char* kAddressB4 = "B4";
inline constexpr const char* kAddressB7 = "B7";
inline constexpr const char* kAddressB32 = "B32";

}  // namespace desc
