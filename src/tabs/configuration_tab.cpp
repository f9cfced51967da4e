/*
 * Lists the keys of section "Main" shown on the Configuration tab, each with a caption, whether it
 * is a check box, the value shown while unset and an optional check, and saves them from the
 * posted form. Each key is saved on its own through SaveSetting, so a refused key is named in the
 * status message while the other keys are still saved.
 */
#include "tabs/configuration_tab.h"

#include <array>

#include "gateway/form.h"
#include "settings/activity_log.h"
#include "settings/product.h"
#include "settings/settings.h"
#include "tabs/posted_fields.h"
#include "tabs/row_values.h"

namespace tvr::tabs {
namespace {

// The fields are key, caption, check box, value shown when unset and, for the two log keys, the
// check whose non-empty phrase refuses a value.
constexpr std::array<ConfigurationKey, 13> kKeys{{
    {"MailServer", "Mail Server", false, ""},
    {"DefaultEmail", "Default E-mail Address", false, settings::kVendorSupportEmail},
    {"HoursToHold", "Hours To Hold Carts", false, ""},
    {"Log", "Log Activity", true, "1"},
    {"LogFile", "Log File Name", false, settings::kDefaultLogFile, settings::LogFileNameProblem},
    {"LogFileLocation", "Log File Directory", false, "", settings::LogDirectoryProblem},
    {"TempDirectory", "Temporary Directory", false, ""},
    {"CleanCartFrequency", "Clean Cart Frequency", false, ""},
    {"SuppressErrorOutput", "Suppress Error Output", true, "0"},
    {"WebAdminBackground", "Web Admin Background Image", false, ""},
    {"LogEmail", "Log E-mail", true, "0"},
    {"LogCyberCash", "Log CyberCash", true, "0"},
    {"HideList", "Hide Client List", true, "0"},
}};

}  // namespace

std::span<const ConfigurationKey> ConfigurationKeys() { return kKeys; }

std::string ConfigurationValue(const ConfigurationKey& key) {
  return settings::GetSetting(settings::kSectionMain, key.key, key.unset_value);
}

void SaveConfigurationTab(cart::RequestContext& ctx) {
  for (const ConfigurationKey& key : kKeys) {
    std::string value = ctx.FormField(key.key);
    // A check box posts "1" when ticked; anything else, an absent field included, is saved as "0".
    if (key.check_box) value = value == "1" ? "1" : "0";
    if (key.problem != nullptr) {
      if (const std::string why = key.problem(value); !why.empty()) {
        // Notices for several refused keys are joined by ". ".
        if (!ctx.StatusMessage.empty()) ctx.StatusMessage += ". ";
        ctx.StatusMessage +=
            "Not saved: \"" + std::string(key.key) + "\" (" + std::string(key.caption) + ") " + why;
        continue;
      }
    }
    // A settings line holds one line of Windows-1252 text.
    if (const std::string why = TextRefusal(value, true); !why.empty()) {
      if (!ctx.StatusMessage.empty()) ctx.StatusMessage += ". ";
      ctx.StatusMessage +=
          "Not saved: \"" + std::string(key.key) + "\" (" + std::string(key.caption) + ") " + why;
      continue;
    }
    // An absent key reads as "" here, so posting "" for it writes nothing.
    if (settings::GetSetting(settings::kSectionMain, key.key) == value) continue;
    // A key not set yet is written with what the page showed for it (its default), but that
    // is no change.
    const bool changed = ConfigurationValue(key) != value;
    settings::SaveSetting(settings::kSectionMain, key.key, value);
    if (changed) NoteColumnChanged(ctx.review, key.key);
  }
}

}  // namespace tvr::tabs
