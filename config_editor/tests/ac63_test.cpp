// AC63 and AKZ machine data: side files and named values, the checksum,
// edits through the working copy, variants, delta files and the diskette.
#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <filesystem>

#include "config_editor/machine_data/ac63_msd_doc.h"
#include "config_editor/machine_data/msd_ac63_data.h"
#include "config_editor/tests/project_fixture.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace {

using srnq_test::ProjectTest;

// Side-file images are built on a zero-filled buffer of the exact size the loader checks.
std::string Bytes(size_t size, u8 fill = 0) { return std::string(size, static_cast<char>(fill)); }

class SideFileTest : public ProjectTest {
 protected:
  // REFPUNKT[1] is a double at byte 8 and ACTGETRIEBESTUFE[7] an int32 at 64 + 4 × 7 = 92. The
  // bytes at 120 and 312 mark two blocks that reappear in the ACT image when no ACT file exists.
  std::string Acs() {
    std::string acs = Bytes(kAcsSize);
    plat::PutF64(reinterpret_cast<u8*>(acs.data()) + 8, 12.5);           // REFPUNKT[1]
    plat::PutI32(reinterpret_cast<u8*>(acs.data()) + 64 + 4 * 7, -3);    // ACTGETRIEBESTUFE[7]
    acs[120] = 'x';                                                      // first ACT block
    acs[312] = 'y';                                                      // second ACT block
    return acs;
  }
  // The u16 at offset 2 is the length field, and the data start at byte 4. So D[1023] is byte
  // 1027, set to 7, and D[16] is the float at byte 20. A length other than 1024 makes the file be
  // rejected, as the next test shows with 1000.
  std::string Pls(u16 length = 1024) {
    std::string pls = Bytes(kPlsSize);
    plat::PutU16(reinterpret_cast<u8*>(pls.data()) + 2, length);
    pls[4 + 1023] = 7;
    plat::PutF32(reinterpret_cast<u8*>(pls.data()) + 4 + 16, 1.5f);
    return pls;
  }
};

TEST_F(SideFileTest, NamedValuesByTable) {
  // The base is upper-cased, loses its _AKZ and extension, and keeps the dot: "m1_akz.msd" gives
  // "M1.". A name without a dot comes back unchanged.
  EXPECT_EQ(CMsdAC63Data::MakeSideFileBase("C:\\M\\m1_akz.msd"), "C:\\M\\M1.");
  EXPECT_EQ(CMsdAC63Data::MakeSideFileBase("C:\\M\\M1.MSD"), "C:\\M\\M1.");
  EXPECT_EQ(CMsdAC63Data::MakeSideFileBase("NOPOINT"), "NOPOINT");
  Write("M/M1.ACS", Acs());
  Write("M/M1.PLS", Pls());
  // Paths use backslashes; Load looks for M1.ACS and M1.PLS beside the named file.
  CMsdAC63Data data(Path("M") + "\\M1_AKZ.MSD");
  data.Load();
  ASSERT_TRUE(data.AcsLoaded());
  ASSERT_TRUE(data.PlsLoaded());
  // Names are matched without case. A second index is ignored, and a name without an index reads
  // element 0. REFPUNKT[8] and G92LIMITSPEED[3] read empty. D[1022] as WORD joins byte 0 and byte
  // 7 little-endian: 7 × 256 = 1792. A LONG at 1023 would run past the 1024 data bytes, so it is
  // empty.
  struct Case {
    const char* name;
    const char* memoryType;
    const char* value;
  } cases[] = {
      {"REFPUNKT[1]", "", "12.500000"},  {"refpunkt[1][5]", "", "12.500000"}, {"REFPUNKT", "", "0.000000"},
      {"REFPUNKT[8]", "", ""},           {"ACTGETRIEBESTUFE[7]", "", "-3"},  {"G92LIMITSPEED[3]", "", ""},
      {"DRYRUNFEED[2]", "", "0.000000"}, {"D[1023]", "BYTE", "7"},            {"D[1023]", "LONG", ""},
      {"D[16]", "FLOAT", "1.500000"},    {"D[1022]", "WORD", "1792"},         {"UNKNOWN", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(data.GetNamedValue(c.name, c.memoryType), c.value) << c.name;
  // Without an ACT file its data come from the ACS blocks.
  EXPECT_EQ(data.Act()[8], 'x');
  EXPECT_EQ(data.Act()[8 + 192 * 2], 'x');
  EXPECT_EQ(data.Act()[584 + 192], 'y');
  EXPECT_EQ(data.Act()[0], 0);

  // "2.25mm" is stored as 2.25 and the trailing text is ignored. The WORD 65537 wraps to 1. A LONG
  // at D[1021] would end past the data, so it returns 0 and nothing is set.
  EXPECT_EQ(data.SetNamedValue("REFPUNKT[0]", "", "2.25mm"), 2);
  EXPECT_EQ(data.SetNamedValue("G92LIMITSPEED[0]", "", "9"), 1);
  EXPECT_EQ(data.SetNamedValue("D[0]", "WORD", "65537"), 1);
  EXPECT_EQ(data.SetNamedValue("D[1021]", "LONG", "1"), 0);
  EXPECT_EQ(data.GetNamedValue("D[0]", "WORD"), "1");
  EXPECT_TRUE(data.SaveSideFiles());
  EXPECT_TRUE(boxes.empty());
  // Only side files that were loaded are written, so ACT stays absent on disk.
  EXPECT_FALSE(plat::FileExists(Path("M/M1.ACT").c_str()));  // never created
  CMsdAC63Data again(Path("M") + "\\M1.MSD");
  again.Load();
  EXPECT_EQ(again.GetNamedValue("REFPUNKT[0]", ""), "2.250000");
  EXPECT_EQ(again.GetNamedValue("D[0]", "WORD"), "1");
  // DeleteSideFiles removes the files and also drops the loaded data, so reads turn empty.
  again.DeleteSideFiles();
  EXPECT_FALSE(plat::FileExists(Path("M/M1.ACS").c_str()));
  EXPECT_EQ(again.GetNamedValue("REFPUNKT[0]", ""), "");
}

TEST_F(SideFileTest, ShortLongAndBadFiles) {
  // An ACS one byte short and a PLS whose length field says 1000 are both rejected. After that,
  // reads give "" and sets return 0.
  Write("M/M1.ACS", Acs().substr(0, kAcsSize - 1));
  Write("M/M1.PLS", Pls(1000));
  CMsdAC63Data data(Path("M") + "\\M1.MSD");
  data.Load();
  EXPECT_FALSE(data.AcsLoaded());
  EXPECT_FALSE(data.PlsLoaded());
  EXPECT_EQ(data.GetNamedValue("REFPUNKT[1]", ""), "");
  EXPECT_EQ(data.SetNamedValue("REFPUNKT[1]", "", "1"), 0);
  // One byte more: loaded from the first 608, the last byte kept on writing.
  Write("M/M1.ACS", Acs() + "Z");
  Write("M/M1.ACT", "short");
  data.Load();
  ASSERT_TRUE(data.AcsLoaded());
  EXPECT_EQ(data.Act()[0], 's');
  EXPECT_EQ(data.Act()[8], 0);
  EXPECT_EQ(data.SetNamedValue("DRYRUNFEED[0]", "", "4"), 2);
  EXPECT_TRUE(data.SaveSideFiles());
  std::vector<u8> acs, act;
  ASSERT_TRUE(plat::ReadWholeFile(Path("M/M1.ACS").c_str(), acs));
  ASSERT_EQ(acs.size(), kAcsSize + 1);
  EXPECT_EQ(acs.back(), 'Z');
  // DRYRUNFEED[0] is the double at byte 504. The ACT file is padded to kActSize on writing.
  EXPECT_DOUBLE_EQ(plat::GetF64(acs.data() + 504), 4);
  ASSERT_TRUE(plat::ReadWholeFile(Path("M/M1.ACT").c_str(), act));
  EXPECT_EQ(act.size(), kActSize);
  // A side file that vanished before saving: warning 32824.
  data.SetNamedValue("DRYRUNFEED[0]", "", "5");
  // The save does not recreate a side file that disappeared; it fails and shows the message
  // instead.
  plat::DeleteFile(Path("M/M1.ACS").c_str());
  EXPECT_FALSE(data.SaveSideFiles());
  EXPECT_EQ(boxes, std::vector<std::string>{"The axis-controller side files cannot be written."});
}

// A project whose machine file is PROJ\M1_AKZ.MSD (AKZ) or PROJ\M1.MSD.
class Ac63DocTest : public SideFileTest {
 protected:
  // Each call rewrites the profile and the file and selects the project again. So the loop in the
  // checksum test opens a fresh file every time; file holds the backslash path the document uses
  // as its key.
  void Open(const std::string& name, const std::string& text) {
    CProfile::WriteConfigValue("Mill", "MsdFile", name);
    Write("PROJ/MILL.MRK", "");
    Write("PROJ/" + name, text);
    ASSERT_EQ(app->project.SelectProject(0), 0);
    ASSERT_EQ(app->project.OpenFileList("MSD"), 0);
    file = Path("PROJ") + "\\" + name;
  }
  // A file whose checksum is right, written by the editor's own update.
  std::string Summed(const std::string& body) {
    // The placeholder is written first, the sum is computed over the file, and then written into
    // the line. This gives the exact bytes of a correctly summed file.
    Write("SUM.MSD", "[Info]\r\nMachineNumber=4711\r\nCheckChange=00000000\r\n" + body);
    CAC63MsdDoc::WriteCheckChangeInPlace(Path("SUM.MSD"),
                                         CAC63MsdDoc::ChecksumText(CAC63MsdDoc::ComputeFileChecksum(Path("SUM.MSD"))));
    std::vector<u8> bytes;
    plat::ReadWholeFile(Path("SUM.MSD").c_str(), bytes);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string Read(const std::string& section, const std::string& key, const std::string& path) {
    return CProfile::ReadIniValue(section, key, path);
  }
  std::string file;
};

TEST_F(Ac63DocTest, ChecksumDecidesWhetherSavesAreAllowed) {
  std::string good = Summed("[Axis]\r\nX=1\r\n");
  EXPECT_NE(good.find("CheckChange="), std::string::npos);
  // Lines before the CheckChange line are not summed; lines after it are. A key written with
  // blanks around the equals sign is not found, which counts as no sum. The values UncheckD, in
  // any case, and NEWCHECK are accepted without a sum.
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {good, true},
      {"; comment changed\r\n" + good, true},  // before the line: not counted
      {good + "Y=2\r\n", false},                // after it: counted
      {"[Info]\r\nCheckChange = 12345678\r\n[Axis]\r\nX=1\r\n", false},  // no checksum line
      {"[Info]\r\nCheckChange=uncheckd ; fixed\r\n", true},
      {"[Info]\r\nCheckChange=NEWCHECK\r\n", true},
      {"[Info]\r\n", false},
  };
  for (const Case& c : cases) {
    Open("M1.MSD", c.text);
    CAC63MsdDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(""));
    EXPECT_EQ(doc.ChecksumValid(), c.valid) << c.text;
  }
}

TEST_F(Ac63DocTest, ChecksumOfLongLinesIsPinned) {
  // Pieces of 254 characters: a longer line goes on in the next piece. The
  // value is pinned so that files summed before keep their sums.
  std::string text = "[Info]\r\nCheckChange=00000000\r\n[Axis]\r\nX=" + std::string(300, 'v') + "\r\n";
  Write("LONG.MSD", text);
  // A 300-character line is summed in pieces of 254. No CheckChange line at all gives 0xFFFFFFFF.
  EXPECT_EQ(CAC63MsdDoc::ChecksumText(CAC63MsdDoc::ComputeFileChecksum(Path("LONG.MSD"))), "bcf23fb1");
  Write("NONE.MSD", "[Info]\r\n");
  EXPECT_EQ(CAC63MsdDoc::ComputeFileChecksum(Path("NONE.MSD")), 0xFFFFFFFFu);
}

TEST_F(Ac63DocTest, EditsReachTheFileOnlyWhenSaved) {
  Open("M1.MSD", Summed("[Axis]\r\nX=1\r\n"));
  {
    CAC63MsdDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(""));
    EXPECT_EQ(doc.GetValue(file, "Axis", "X", 0, "", "", nullptr), "1");
    // Edits go to a working copy, so the file still reads 1 until a save.
    EXPECT_EQ(doc.SetValue(file, "Axis", "X", "2", 0, "", "", 1), 0);
    EXPECT_EQ(doc.GetValue(file, "Axis", "X", 0, "", "", nullptr), "2");
    EXPECT_EQ(Read("Axis", "X", file), "1");
    doc.OnCloseDocument();
  }
  // Closing without saving leaves no M1.WRK behind.
  EXPECT_FALSE(plat::FileExists((Path("PROJ") + "\\M1.WRK").c_str()));
  CAC63MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  ASSERT_TRUE(doc.ChecksumValid());  // the unsaved edit did not spoil it
  doc.SetValue(file, "Axis", "X", "3", 0, "", "", 1);
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(Read("Axis", "X", file), "3");
  // The save keeps the previous contents as M1.BAK.
  EXPECT_EQ(Read("Axis", "X", Path("PROJ") + "\\M1.BAK"), "1");
  CAC63MsdDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(""));
  EXPECT_TRUE(reopened.ChecksumValid());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Ac63DocTest, AcceptedTextsAndRefusedSaves) {
  Open("M1.MSD", "[Info]\r\nCheckChange=UncheckD\r\n[Axis]\r\nX=1\r\n");
  CAC63MsdDoc kept;
  ASSERT_TRUE(kept.OnOpenDocument(""));
  kept.SetValue(file, "Axis", "X", "2", 0, "", "", 1);
  kept.OnSaveDocument("");
  // A file marked UncheckD keeps that text after a save.
  EXPECT_EQ(CAC63MsdDoc::ReadCheckChange(file), "UncheckD");
  kept.OnCloseDocument();

  Open("M1.MSD", "[Info]\r\nCheckChange=NEWCHECK\r\n[Axis]\r\nX=1\r\n");
  CAC63MsdDoc replaced;
  ASSERT_TRUE(replaced.OnOpenDocument(""));
  replaced.OnSaveDocument("");
  // NEWCHECK is replaced by the real sum on the first save.
  EXPECT_EQ(CAC63MsdDoc::ReadCheckChange(file), CAC63MsdDoc::ChecksumText(CAC63MsdDoc::ComputeFileChecksum(file)));
  replaced.OnCloseDocument();

  Open("M1.MSD", "[Info]\r\nCheckChange=0badf00d\r\n[Axis]\r\nX=1\r\n");
  CAC63MsdDoc wrong;
  ASSERT_TRUE(wrong.OnOpenDocument(""));
  EXPECT_EQ(wrong.GetValue(file, "Axis", "X", 0, "", "", nullptr), "1");
  // With a wrong sum, values can still be read and edited. The save returns true but leaves the
  // document modified, shows the message and keeps the file unchanged.
  EXPECT_EQ(wrong.SetValue(file, "Axis", "X", "5", 0, "", "", 1), 0);
  EXPECT_TRUE(wrong.OnSaveDocument(""));
  EXPECT_TRUE(wrong.IsModified());
  EXPECT_EQ(boxes, std::vector<std::string>{"The machine data were changed outside the editor: they cannot be saved."});
  EXPECT_EQ(Read("Axis", "X", file), "1");
}

TEST_F(Ac63DocTest, SideValuesThroughTheDocument) {
  Write("PROJ/M1.ACS", Acs());
  Open("M1.MSD", Summed("[Axis]\r\nRef=12.5\r\nRef0=7\r\n"));
  CAC63MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  int differs = 5;
  // When a side name is given, its value wins. differs reports whether the INI text equals the
  // side file's text: "12.5" against "12.500000" gives 1. An unreadable side name falls back to
  // the INI value with differs 0.
  EXPECT_EQ(doc.GetValue(file, "Axis", "Ref", 0, "", "REFPUNKT[1]", &differs), "12.500000");
  EXPECT_EQ(differs, 1);  // "12.5" is not the side file's text
  EXPECT_EQ(doc.GetValue(file, "Axis", "Ref0", 0, "", "G92LIMITSPEED[9]", &differs), "7");
  EXPECT_EQ(differs, 0);
  // A value of the side file only.
  EXPECT_EQ(doc.SetValue(file, "", "", "1.5", 0, "", "ACTGETRIEBESTUFE[0]", 1), 0);
  EXPECT_FALSE(doc.Changed());
  EXPECT_EQ(doc.SetValue(file, "", "", "1", 0, "", "NOSUCH", 1), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"This value of the side files cannot be set."});
  EXPECT_EQ(doc.SetValue(file, "Axis", "Ref", "3", 0, "", "REFPUNKT[1]", 1), 0);
  EXPECT_TRUE(doc.Changed());
  ASSERT_TRUE(doc.OnSaveDocument(""));
  CMsdAC63Data saved(file);
  saved.Load();
  EXPECT_EQ(saved.GetNamedValue("ACTGETRIEBESTUFE[0]", ""), "1");
  EXPECT_EQ(saved.GetNamedValue("REFPUNKT[1]", ""), "3.000000");
  EXPECT_EQ(Read("Axis", "Ref", file), "3");
}

TEST_F(Ac63DocTest, VariantsAndDeltaFiles) {
  // The base path drops _akz and ends in .MSD while the rest keeps its case. Variant 4 maps to
  // M1b.msd, 1 to M1_.msd and 3 to no file.
  EXPECT_EQ(CAKZMsdDoc::GetBaseMsdPath("C:\\M\\m1_akz.msd"), "C:\\M\\m1.MSD");
  EXPECT_EQ(CAKZMsdDoc::GetBaseMsdPath("C:\\M\\M1.MSD"), "C:\\M\\M1.MSD");
  EXPECT_EQ(CAKZMsdDoc::VariantFile("C:\\M\\m1_akz.msd", 4), "C:\\M\\M1b.msd");
  EXPECT_EQ(CAKZMsdDoc::VariantFile("C:\\M\\m1_akz.msd", 1), "C:\\M\\M1_.msd");
  EXPECT_EQ(CAKZMsdDoc::VariantFile("C:\\M\\m1_akz.msd", 3), "");

  Write("PROJ/M1.MSD", "[Axis]\r\nX=1\r\nY=2\r\n[PLC]\r\nP=1\r\n");
  Write("PROJ/M1b.msd", "[Axis]\r\nX=9\r\n");
  Write("PROJ/M1.ACS", Acs());
  Open("M1_AKZ.MSD", "[Info]\r\nCheckChange=NEWCHECK\r\n[Axis]\r\nX=1\r\nY=5\r\n[PLC]\r\nP=1\r\n");
  CAKZMsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  EXPECT_TRUE(doc.ChecksumValid());  // a delta file carries none of its own
  // Keys missing from the delta file are read from the base file at the time of the call. Z
  // appears once the base is rewritten.
  EXPECT_EQ(doc.GetValue(file, "Axis", "Y", 0, "", "", nullptr), "5");
  EXPECT_EQ(doc.GetValue(file, "Axis", "Z", 0, "", "", nullptr), "");
  Write("PROJ/M1.MSD", "[Axis]\r\nX=1\r\nY=2\r\nZ=8\r\n[PLC]\r\nP=1\r\n");
  EXPECT_EQ(doc.GetValue(file, "Axis", "Z", 0, "", "", nullptr), "8");  // from the base file
  // Section and key are matched without case. B100 = 4 selects variant file 4, with the folder
  // upper-cased; 3 selects none.
  EXPECT_EQ(doc.SetValue(file, "plc-msd", "b100", "3", 0, "", "", 1), 0);
  EXPECT_EQ(doc.Variant(), "");
  EXPECT_EQ(doc.SetValue(file, "PLC-MSD", "B100", "4", 0, "", "", 1), 0);
  EXPECT_EQ(doc.Variant(), QString::fromStdString(Path("PROJ")).toUpper().toStdString() + "\\M1b.msd");
  // The save copies the variant over the base file and deletes the base's side files. It rewrites
  // the delta against the new base, gives it a sum and removes the M1_AKZ.TMP it used.
  ASSERT_TRUE(doc.OnSaveDocument(""));
  // The variant replaced the base file, the side files are gone.
  EXPECT_EQ(Read("Axis", "X", Path("PROJ") + "\\M1.MSD"), "9");
  EXPECT_FALSE(plat::FileExists(Path("PROJ/M1.ACS").c_str()));
  // The delta keeps what differs from the (new) base and the kept sections.
  EXPECT_EQ(Read("Axis", "X", file), "1");
  EXPECT_EQ(Read("Axis", "Y", file), "5");
  EXPECT_EQ(Read("PLC", "P", file), "1");
  EXPECT_EQ(Read("PLC-MSD", "B100", file), "4");
  EXPECT_FALSE(CAC63MsdDoc::ReadCheckChange(file).empty());
  EXPECT_FALSE(plat::FileExists((Path("PROJ") + "\\M1_AKZ.TMP").c_str()));
  // Equal to the base: dropped.
  Write("PROJ/M1.MSD", "[Axis]\r\nX=1\r\nY=5\r\n");
  // MergeTemplate drops delta keys equal to the base file's, while PLC stays.
  CAC63MsdDoc::MergeTemplate(file);
  EXPECT_EQ(Read("Axis", "X", file), "");
  EXPECT_EQ(Read("Axis", "Y", file), "");
  EXPECT_EQ(Read("PLC", "P", file), "1");
  // A section of any length is merged whole.
  std::string big = "[Info]\r\nCheckChange=NEWCHECK\r\n[Many]\r\n";
  // 5000 keys make a section long enough to check that it is read and written whole.
  for (int i = 0; i < 5000; ++i) {
    std::string n = std::to_string(i);
    big += "Key";
    big += n;
    big += "=";
    big += n;
    big += "\r\n";
  }
  Write("PROJ/M1_AKZ.MSD", big);
  CAC63MsdDoc::MergeTemplate(file);
  EXPECT_EQ(Read("Many", "Key0", file), "0");
  EXPECT_EQ(Read("Many", "Key4999", file), "4999");
}

// Every key of PLC, PLC-MSD and INFO stays in a delta file, also one equal
// to the base file's; elsewhere such a key is dropped.
TEST_F(Ac63DocTest, DeltaFilesKeepTheirKeptSectionsWhole) {
  // Info, PLC and PLC-MSD are kept whole even where equal to the base. Axis and Other are dropped.
  // More, absent from the base, stays.
  const std::string sections = "[Info]\r\nMachineNumber=7\r\n[PLC]\r\nP=1\r\n[PLC-MSD]\r\nB100=2\r\n"
                               "[Axis]\r\nX=1\r\n[Other]\r\nQ=3\r\n";
  Write("PROJ/M1.MSD", sections);
  Write("PROJ/M1_AKZ.MSD", sections + "[More]\r\nY=5\r\n");
  const std::string delta = Path("PROJ") + "\\M1_AKZ.MSD";
  CAC63MsdDoc::MergeTemplate(delta);
  const struct {
    const char* section;
    const char* key;
    const char* kept;
  } cases[] = {
      {"Info", "MachineNumber", "7"}, {"PLC", "P", "1"}, {"PLC-MSD", "B100", "2"},
      {"Axis", "X", ""},              {"Other", "Q", ""}, {"More", "Y", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.section, c.key, delta), c.kept) << c.section;
}

// The sum replaces the eight characters of the value; what is around them
// stays, so the line keeps its length.
TEST_F(Ac63DocTest, RewritingTheSumKeepsTheRestOfTheLine) {
  // Only the value after the equals sign and any blanks is replaced. A shorter value is replaced
  // whole, so that line grows to eight characters.
  const struct {
    const char* line;
    const char* rewritten;
  } cases[] = {
      {"CheckChange=\t0badf00d", "CheckChange=\t12345678"},
      {"CheckChange= 0badf00d ; note", "CheckChange= 12345678 ; note"},
      {"CheckChange=12", "CheckChange=12345678"},  // a shorter value is replaced whole
  };
  for (const auto& c : cases) {
    Write("S.MSD", std::string("[Info]\r\n") + c.line + "\r\n[Axis]\r\nX=1\r\n");
    // WriteCheckChangeInPlace returns 1 when it rewrote the line.
    EXPECT_EQ(CAC63MsdDoc::WriteCheckChangeInPlace(Path("S.MSD"), "12345678"), 1);
    EXPECT_EQ(tmp.Read("S.MSD"), std::string("[Info]\r\n") + c.rewritten + "\r\n[Axis]\r\nX=1\r\n");
  }
}

TEST_F(Ac63DocTest, DisketteCopies) {
  // A: is configured but its folder is never created, so copies go to B:, and MSD.DSK is written
  // beside them.
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[Diskette]\r\nA=" + Path("FLOPPY_A") +
                        "\r\nB=" + Path("FLOPPY_B") + "\r\n");
  std::filesystem::create_directories(tmp / "FLOPPY_B");
  Open("M1.MSD", Summed("[Axis]\r\nX=1\r\n"));
  CAC63MsdDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(""));
  // The copy command: A: has no folder, so B: takes it, with the marker.
  EXPECT_EQ(doc.CopyToDisk(), 1);
  EXPECT_EQ(Read("Axis", "X", Path("FLOPPY_B/M1.MSD")), "1");
  EXPECT_TRUE(plat::FileExists(Path("FLOPPY_B/MSD.DSK").c_str()));
  // A save without changes makes no copy.
  std::string target;
  // PrepareDiskCopy returns 0 when the document has no changes to copy.
  EXPECT_EQ(doc.PrepareDiskCopy(target), 0);
  // An operator saving with the diskette of another machine: retry, cancel.
  Write("FLOPPY_B/M1.MSD", "[Info]\r\nMachineNumber=9999\r\n");
  doc.SetValue(file, "Axis", "X", "2", 0, "", "", 1);
  // An ordinary operator cannot skip the diskette. Cancel at the wrong-machine message leaves both
  // files unchanged and the document modified.
  answer = plat::IDCANCEL;
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(boxes, std::vector<std::string>{"The diskette holds the machine data of another machine."});
  EXPECT_EQ(Read("Axis", "X", file), "1");
  // The right diskette: the save writes both, and the marker.
  Write("FLOPPY_B/M1.MSD", "[Info]\r\nMachineNumber=4711\r\n");
  // The marker is deleted so the next assertion shows that the save itself writes it again.
  plat::DeleteFile(Path("FLOPPY_B/MSD.DSK").c_str());
  doc.SetValue(file, "Axis", "X", "3", 0, "", "", 1);
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(Read("Axis", "X", file), "3");
  EXPECT_EQ(Read("Axis", "X", Path("FLOPPY_B/M1.MSD")), "3");
  EXPECT_TRUE(plat::FileExists(Path("FLOPPY_B/MSD.DSK").c_str()));
  // A service user may leave the diskette out.
  ASSERT_TRUE(CPassword::StorePassword(2, "SERVICE", Path("SRNQ.INI"), 10));
  app->password.LoadLevelWords(Path("SRNQ.INI"));
  app->password.CheckPassword("SERVICE");
  boxes.clear();
  // At service level No skips the diskette, so B: keeps 3 while the project file gets 4.
  answer = plat::IDNO;
  doc.SetValue(file, "Axis", "X", "4", 0, "", "", 1);
  ASSERT_TRUE(doc.OnSaveDocument(""));
  EXPECT_EQ(boxes, std::vector<std::string>{"Also write the machine data to the diskette?"});
  EXPECT_EQ(Read("Axis", "X", file), "4");
  EXPECT_EQ(Read("Axis", "X", Path("FLOPPY_B/M1.MSD")), "3");
}

}  // namespace
