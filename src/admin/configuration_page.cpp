/*
 * Writes the administrator's configuration form, or only the admin password prompt when the
 * request does not prove that password. The form has one row per configuration key, each a check
 * box or a text field, then one submit button per entry of kButtons, then the order deletion form.
 * It posts to "/Configuration" with SaveTab "Configuration" and the admin password in a hidden
 * field, so the dispatcher's save step can prove it again before it stores the fields.
 */
#include "admin/configuration_page.h"

#include <string>
#include <string_view>

#include "admin/maintenance_pages.h"
#include "admin/page_frame.h"
#include "admin/page_text.h"
#include "admin/passwords.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "tabs/configuration_tab.h"
#include "tabs/widgets.h"

namespace tvr::admin {

using gateway::SendLine;

namespace {

// The Actions of the configuration form, in the order of the buttons.
constexpr std::string_view kButtons[] = {
    "Save Configuration", "Reindex Cart Databases", "Run Clean Cart", "Show Log File",
    "Show E-mail Log",    "Change Admin Password",  "Setup Tulvar+",  "Choose Client",
};

std::string FieldFor(const tabs::ConfigurationKey& key) {
  const std::string value = tabs::ConfigurationValue(key);
  const std::string name(key.key);
  // The box is checked only when the stored value is exactly "1"; an unchecked box sends no field
  // at all.
  if (key.check_box) {
    return tabs::NamedBy("<input type=checkbox name=\"" + name + "\" value=\"1\"" +
                             (value == "1" ? " CHECKED" : "") + ">",
                         key.caption);
  }
  // The stored value sits inside a quoted attribute, so it is escaped for that context.
  return tabs::NamedBy("<input type=text name=\"" + name + "\" size=40 value=\"" +
                           gateway::EscapeHtmlAttribute(value) + "\">",
                       key.caption);
}

}  // namespace

void ShowConfigurationPage(cart::RequestContext& ctx) {
  if (!AdminPasswordProved(ctx)) {
    ShowAdminPasswordPrompt(ctx);
    return;
  }
  // Read once here and carried by the form, so that each button's post proves the admin password
  // again.
  const std::string admin_password = StoredAdminPassword();
  ShowPageHeader(ctx);
  SendLine("<center>");
  // Set by an Action step (a reindex, a clean or a save) before the request went on to this page.
  if (!ctx.StatusMessage.empty()) {
    SendLine(Wrapped("<b>" + gateway::EscapeHtmlText(ctx.StatusMessage) + "</b>") + "<p>");
  }
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) +
           "/Configuration\" name=\"Form\">");
  SendLine("<input type=hidden name=\"SaveTab\" value=\"Configuration\">");
  SendLine(HiddenAdminPasswordField(admin_password));
  SendLine("<table border=0 cellspacing=2 cellpadding=2>");
  for (const tabs::ConfigurationKey& key : tabs::ConfigurationKeys()) {
    SendLine("<tr><td>" + Wrapped(key.caption) + "</td><td>" + FieldFor(key) + "</td>");
  }
  SendLine("</table><p>");
  for (std::string_view button : kButtons) {
    SendLine("<input type=submit name=\"Action\" value=\"" + std::string(button) + "\">");
  }
  SendLine("</form>");
  SendOrderDeletionForm(ctx);
  SendLine("</center>");
  ShowPageFooter(ctx);
}

}  // namespace tvr::admin
