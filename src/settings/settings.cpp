/*
 * Keeps one process-wide Loaded record holding the settings file's place, the program's directory,
 * the log switch and a parsed copy of the file. Every accessor goes through EnsureLoaded, so
 * LoadSettings runs before the first use. GetSetting parses the file only while no copy is held.
 * Each writer first drops the copy and then keeps what its write returns, so a value saved earlier
 * in the run is read back without parsing the file again.
 */
#include "settings/settings.h"

#include <optional>

#include "platform/code_page.h"
#include "platform/system.h"
#include "settings/paths.h"

namespace tvr::settings {

namespace {

struct Loaded {
  bool done = false;
  std::string file;
  std::string program_directory;
  bool log = false;
  // The settings file as this run read it, or as this process last wrote it (the writer knows
  // what the file holds after its write: it read and changed it under the writers' lock).
  std::optional<platform::ProfileCopy> copy;
};

Loaded& State() {
  static Loaded state;
  return state;
}

const Loaded& EnsureLoaded() {
  if (!State().done) LoadSettings();
  return State();
}

std::string SettingsFileIn(const std::string& program_directory) {
  std::string beside = program_directory;
  // No '/' is added after the root, so "/" gives "/tulvar.ini" rather than "//tulvar.ini".
  if (!beside.empty() && beside != "/") beside += '/';
  beside += "tulvar.ini";
  if (FileExists(beside)) return beside;
  std::string windows = WindowsDirectory();
  // The lower-case name is taken only when it alone exists; when neither name exists the answer is
  // "Tulvar.ini", so a first save creates that name.
  if (!FileExists(windows + "Tulvar.ini") && FileExists(windows + "tulvar.ini")) {
    return windows + "tulvar.ini";
  }
  return windows + "Tulvar.ini";
}

}  // namespace

void LoadSettings() {
  Loaded& state = State();
  std::string dir = DirectoryOf(platform::CurrentSystem().ModuleFileName());
  // Drops the trailing separator that ProgramDirectory must not carry, but leaves a one-character
  // directory alone, so "/" stays "/".
  if (dir.size() > 1) dir.pop_back();
  state.program_directory = dir;
  state.file = SettingsFileIn(dir);
  // Dropping the copy makes the next GetSetting parse the file just chosen, not a copy read from
  // an earlier choice.
  state.copy.reset();
  // `done` must be set before the GetSetting below: GetSetting reaches EnsureLoaded, which would
  // otherwise call LoadSettings again without end.
  state.done = true;
  state.log = platform::EqualsIgnoringCase(GetSetting(kSectionMain, "Log", "1"), "1");
}

const std::string& SettingsFilePath() { return EnsureLoaded().file; }

const std::string& ProgramDirectory() { return EnsureLoaded().program_directory; }

bool LogSwitch() { return EnsureLoaded().log; }

std::string GetSetting(std::string_view section, std::string_view key,
                       std::string_view default_value) {
  const std::string& file = SettingsFilePath();
  std::optional<platform::ProfileCopy>& copy = State().copy;
  if (!copy) copy = platform::ProfileCopy::Read(file);
  // A value that is empty after the cut is treated like an absent key, so `default_value` answers
  // for both.
  std::string value = StripAtNul(copy->Get(section, key));
  return value.empty() ? std::string(default_value) : value;
}

void SaveSetting(std::string_view section, std::string_view key, std::string_view value) {
  // Because the copy is dropped before the write, a write that throws leaves no copy, and the next
  // read parses the file anew.
  State().copy.reset();
  State().copy = platform::WriteProfileString(SettingsFilePath(), section, key, value);
}

void SaveSection(std::string_view section, const std::vector<platform::ProfileEntry>& entries) {
  State().copy.reset();
  State().copy = platform::WriteProfileSection(SettingsFilePath(), section, entries);
}

void RecordSection(std::string_view section, const std::vector<platform::ProfileEntry>& entries) {
  State().copy.reset();
  State().copy = platform::WriteProfileSection(SettingsFilePath(), section, entries,
                                               platform::Durability::kAtomic);
}

void ClearSection(std::string_view section) {
  State().copy.reset();
  State().copy = platform::WriteProfileSection(SettingsFilePath(), section, {});
}

}  // namespace tvr::settings
