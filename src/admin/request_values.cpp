/*
 * Derives the request-wide values from the CGI variables, the form and the settings before any
 * page runs, and screens the key fields for control characters. PrepareRequest fills ctx in a
 * fixed order: the script path first, then FixedClient from the program's own file name through
 * SingleClientCode, then the client code, the client password, the Action and the AdminDir.
 */
#include "admin/request_values.h"

#include "cart/password_encoding.h"
#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/request.h"
#include "gateway/trace.h"
#include "platform/code_page.h"
#include "platform/system.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace tvr::admin {

std::string SingleClientCode(std::string_view program_file, std::string_view script_file) {
  // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept;
  // with no '.' the whole name stays too.
  std::string_view name = program_file.substr(program_file.rfind('/') + 1);
  name = name.substr(0, name.rfind('.'));
  if (platform::EqualsIgnoringCase(name, "TVRWEB") || script_file.size() <= 7) return {};
  // "tvrACME.exe" has 11 characters, so this takes 4 characters from position 3, which gives
  // "ACME".
  return std::string(script_file.substr(3, script_file.size() - 7));
}

void PrepareRequest(cart::RequestContext& ctx) {
  gateway::RequestVariables& request = ctx.Cgi();
  const std::string& script = request.CGI_ScriptName;
  // ScriptDir keeps its closing '/': "/cgi-bin/tvr.exe" gives "/cgi-bin/" and "tvr.exe".
  const std::size_t slash = script.rfind('/');
  ctx.ScriptDir = slash == std::string::npos ? "" : script.substr(0, slash + 1);
  ctx.ScriptFile = slash == std::string::npos ? script : script.substr(slash + 1);
  ctx.Trace("In CGI_Main<br>");

  ctx.StatusMessage.clear();
  ctx.FixedClient = SingleClientCode(platform::CurrentSystem().ModuleFileName(), ctx.ScriptFile);
  if (request.CGI_PathInfo == "/") request.CGI_PathInfo.clear();

  const std::string client = ctx.FormField("Client");
  // Only the first of several values joined by '^' is kept.
  ctx.ClientCode = platform::UpperCase(client.substr(0, client.find('^')));
  const std::string password = ctx.FormField("ClientPassword");
  ctx.ClientPassword =
      platform::EqualsIgnoringCase(ctx.FormField("ClientPasswordNotEncrypted"), "Y")
          ? platform::UpperCase(password)
          : cart::DecodePassword(password);
  ctx.Action = std::string(settings::TrimBlanks(ctx.FormField("Action")));

  ctx.AdminDir =
      settings::GetSetting(settings::kSectionMain, "AdminDir", settings::kDefaultAdminDir);
  if (ctx.AdminDir.back() != '/') ctx.AdminDir += '/';
  ctx.CyberCashCount1 = "0";
  ctx.CyberCashCount2 = "0";
  ctx.Trace("AdminDir = " + gateway::EscapeHtmlText(ctx.AdminDir) + "<br>");
}

std::string KeyFieldWithControlCharacter(const cart::RequestContext& ctx) {
  for (const char* field : {"Client", "DeleteClient", "LogClient", "OrderNo"}) {
    for (char c : ctx.FormField(field)) {
      // Read through unsigned char, so a byte above 0x7F is not taken as negative and caught by
      // the test for bytes below 0x20.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) return field;
    }
  }
  return {};
}

}  // namespace tvr::admin
