/*
 * Checks how the settings layer finds, caches and writes its INI file, and the path and text
 * helpers beside it. The SettingsTest fixture supplies a temporary directory with a cgi-bin
 * program folder, an etc folder that WindowsDirectory() reports, and a tmp folder that
 * SystemTempPath() reports; BesideIni() names the file next to the program. Most settings tests
 * write that file directly, call LoadSettings() to start a run, then read through GetSetting() and
 * write through SaveSetting(), RecordSection() or ClearSection(). The Paths and Text tests build
 * their own files or inputs and need no fixture.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "settings/paths.h"
#include "settings/text.h"
#include "settings_fixture.h"

namespace tvr::settings {
namespace {

using tvr::testing::ReadFile;
using tvr::testing::WriteFile;

// When no file sits beside the program, the Windows directory is searched, and a lower-case
// tulvar.ini there is found too; with no file anywhere the path still names etc/Tulvar.ini and
// every value reads empty.
TEST_F(SettingsTest, FileBesideTheProgramWinsOverTheWindowsDirectory) {
  struct Case {
    int line;
    bool beside;
    const char* in_windows_dir;  // file name there, or nullptr
    std::string expected_file;   // relative to the temporary directory
  };
  const Case cases[] = {
      {__LINE__, true, "Tulvar.ini", "cgi-bin/tulvar.ini"},
      {__LINE__, false, "Tulvar.ini", "etc/Tulvar.ini"},
      {__LINE__, false, "tulvar.ini", "etc/tulvar.ini"},
      {__LINE__, false, nullptr, "etc/Tulvar.ini"},
  };
  // All three candidate files are removed first, so a file written by an earlier case cannot
  // decide this one.
  for (const Case& c : cases) {
    ::unlink(BesideIni().c_str());
    ::unlink(dir_.File("etc/Tulvar.ini").c_str());
    ::unlink(dir_.File("etc/tulvar.ini").c_str());
    if (c.beside) WriteFile(BesideIni(), "[Main]\nWhere=beside\n");
    if (c.in_windows_dir) {
      WriteFile(dir_.File(std::string("etc/") + c.in_windows_dir), "[Main]\nWhere=windows\n");
    }
    // Each case calls LoadSettings so that the files just written are found and parsed afresh.
    LoadSettings();
    EXPECT_EQ(SettingsFilePath(), dir_.File(c.expected_file)) << "case at line " << c.line;
    EXPECT_EQ(ProgramDirectory(), dir_.File("cgi-bin"));
    EXPECT_EQ(GetSetting("Main", "Where"), c.beside           ? "beside"
                                           : c.in_windows_dir ? "windows"
                                                              : "")
        << "case at line " << c.line;
  }
}

// A run reads and parses the settings file once; another process's change made meanwhile is
// not seen, this process's own writes are (the file is read again after each).
TEST_F(SettingsTest, TheFileIsReadOncePerRunAndAgainAfterThisProcessWritesIt) {
  WriteFile(BesideIni(), "[Main]\r\nA=1\r\nB=1\r\n");
  LoadSettings();
  EXPECT_EQ(GetSetting("Main", "A"), "1");
  // Written behind the settings layer's back, as another process would; the parse from
  // LoadSettings stays in use, so both A and B still read 1.
  WriteFile(BesideIni(), "[Main]\r\nA=2\r\nB=2\r\n");
  EXPECT_EQ(GetSetting("Main", "A"), "1");
  EXPECT_EQ(GetSetting("Main", "B"), "1");
  // Saving makes the next read parse the file again, which now also picks up the outside change
  // A=2.
  SaveSetting("Main", "C", "3");
  EXPECT_EQ(GetSetting("Main", "A"), "2");
  EXPECT_EQ(GetSetting("Main", "C"), "3");
  // RecordSection counts as this process's own write in the same way.
  RecordSection("Debug", {{"K", "v"}});
  EXPECT_EQ(GetSetting("Debug", "K"), "v");
}

TEST_F(SettingsTest, EmptyAndAbsentValuesGiveTheDefault) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL in the string, so the file really holds it; the value is
  // then cut at that byte.
  WriteFile(BesideIni(), "[Main]\r\nEmpty=\r\nSet=x\r\nNul=ab\0cd\r\n"s);
  LoadSettings();
  // An empty value is treated like a missing key.
  EXPECT_EQ(GetSetting("Main", "Empty", "dflt"), "dflt");
  EXPECT_EQ(GetSetting("Main", "Absent", "dflt"), "dflt");
  EXPECT_EQ(GetSetting("Main", "Absent"), "");
  EXPECT_EQ(GetSetting("Main", "Set", "dflt"), "x");
  EXPECT_EQ(GetSetting("Main", "Nul"), "ab");
}

// Runs without LoadSettings, so saving alone must make the values readable. Key names match
// regardless of case: k is saved and K is read.
TEST_F(SettingsTest, SavedValuesAreSeenByTheNextReadAndCutAt1023) {
  SaveSetting("Main", "Long", std::string(1500, 'v'));
  SaveSetting("Debug", "k", "1");
  EXPECT_EQ(GetSetting("Main", "Long"), std::string(1023, 'v'));
  EXPECT_EQ(GetSetting("Debug", "K"), "1");
  // Clearing one section leaves the other section's values, such as the 1023-character Long, in
  // place.
  ClearSection("Debug");
  EXPECT_EQ(GetSetting("Debug", "k"), "");
  EXPECT_EQ(GetSetting("Main", "Long").size(), 1023u);
}

// With no file beside the program and a Windows directory that does not exist, the save has
// nowhere to go; it must throw and leave no value behind in memory.
TEST_F(SettingsTest, SaveThatCannotBeWrittenIsReported) {
  ::unlink(BesideIni().c_str());
  system_.windows = dir_.File("no-such-dir");
  LoadSettings();
  EXPECT_ANY_THROW(SaveSetting("Main", "k", "v"));
  EXPECT_EQ(GetSetting("Main", "k"), "");
}

// Only an absent Log or Log=1 switches logging on; any other text, even yes, switches it off.
TEST_F(SettingsTest, LogSwitch) {
  const std::pair<const char*, bool> cases[] = {
      {"", true}, {"Log=1\r\n", true}, {"Log=0\r\n", false}, {"Log=yes\r\n", false}};
  for (const auto& [line, on] : cases) {
    WriteFile(BesideIni(), std::string("[Main]\r\n") + line);
    LoadSettings();
    EXPECT_EQ(LogSwitch(), on) << line;
  }
}

TEST_F(SettingsTest, TempDirectoryFallsBackToTheSystemTemporaryPath) {
  ::mkdir(dir_.File("work").c_str(), 0755);
  struct Case {
    int line;
    std::string setting;
    std::string expected;
  };
  const Case cases[] = {
      {__LINE__, "", dir_.File("tmp/")},
      {__LINE__, dir_.File("work"), dir_.File("work/")},
      {__LINE__, dir_.File("work/"), dir_.File("work/")},
      {__LINE__, dir_.File("missing"), dir_.File("tmp/")},
  };
  for (const Case& c : cases) {
    SaveSetting("Main", "TempDirectory", c.setting);
    EXPECT_EQ(TempDirectory(), c.expected) << "case at line " << c.line;
  }
  EXPECT_EQ(SystemTempPath(), dir_.File("tmp/"));
  EXPECT_EQ(WindowsDirectory(), dir_.File("etc/"));
}

// DirectoryOf keeps the trailing slash and gives an empty string for a bare name; StripAtNul cuts
// at the first NUL, and the explicit length 5 is what puts the NUL into the argument.
TEST(Paths, DirectoryOfAndStripAtNul) {
  EXPECT_EQ(DirectoryOf("/a/b/file.log"), "/a/b/");
  EXPECT_EQ(DirectoryOf("file.log"), "");
  EXPECT_EQ(DirectoryOf("/file.log"), "/");
  EXPECT_EQ(StripAtNul(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(StripAtNul("abc"), "abc");
}

TEST(Paths, FileExistsWithWildcardsAndDirExists) {
  tvr::testing::TempDir dir;
  WriteFile(dir.File("orders.dbf"), "");
  WriteFile(dir.File("a.log"), "");
  ::mkdir(dir.File("sub.dbf").c_str(), 0755);
  struct Case {
    int line;
    std::string pattern;
    bool expected;
  };
  const Case cases[] = {
      {__LINE__, dir.File("orders.dbf"), true},
      {__LINE__, dir.File("*.dbf"), true},
      {__LINE__, dir.File("?.log"), true},
      {__LINE__, dir.File("??.log"), false},
      {__LINE__, dir.File("*.*"), true},
      {__LINE__, dir.File("o*s.d?f"), true},
      {__LINE__, dir.File("*.ndx"), false},
      {__LINE__, dir.File("sub.dbf"), false},
      {__LINE__, dir.File("ORDERS.DBF"), false},
      {__LINE__, dir.File("nodir/*"), false},
      {__LINE__, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.pattern), c.expected) << "case at line " << c.line;
  }
  // DirExists must leave the working directory as it found it; the two getcwd calls check that.
  char before[4096];
  ASSERT_TRUE(::getcwd(before, sizeof before));
  EXPECT_TRUE(DirExists(dir.path()));
  EXPECT_TRUE(DirExists(dir.File("sub.dbf/")));
  EXPECT_FALSE(DirExists(dir.File("orders.dbf")));
  EXPECT_FALSE(DirExists(dir.File("missing")));
  EXPECT_FALSE(DirExists(""));
  char after[4096];
  ASSERT_TRUE(::getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
}

// Matching ignores ASCII case (b finds B), but other bytes must match exactly. The scan runs left
// to right without overlap (aaa with aa gives ba). Inserted text is not searched again, and an
// empty search string changes nothing.
TEST(Text, ReplaceText) {
  struct Case {
    int line;
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {__LINE__, "a b  c", " ", "+", "a+b++c"},
      {__LINE__, "AxAx", "x", "xx", "AxxAxx"},
      {__LINE__, "abc", "", "z", "abc"},
      {__LINE__, "ABC", "b", "-", "A-C"},
      {__LINE__, "aaa", "aa", "b", "ba"},
      {__LINE__,
       "Stra\xDF"
       "e \xE4",
       "\xC4", "Ae",
       "Stra\xDF"
       "e Ae"},
      {__LINE__, "", "x", "y", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement), c.expected) << "case at line " << c.line;
  }
}

}  // namespace
}  // namespace tvr::settings
