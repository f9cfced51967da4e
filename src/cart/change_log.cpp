/*
 * Turns each change into one log line. Old and new values are quoted and clipped, and column names
 * are joined. The finished text goes to the activity log with the request's remote address and the
 * client code.
 */
#include "cart/change_log.h"

#include "cart/request_context.h"
#include "platform/code_page.h"
#include "settings/activity_log.h"

namespace tvr::cart {

void LogChange(const RequestContext& ctx, std::string_view client_code, std::string_view what) {
  settings::LogActivity(settings::ChangeEntry(ctx.Cgi().CGI_RemoteAddr, client_code, what));
}

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

namespace {

std::string Shortened(std::string_view text) {
  // A 40-character text is quoted whole; one of 41 keeps its first 40 and ends in "..." inside the
  // quotes.
  if (text.size() <= kChangeTextLength) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(text.substr(0, kChangeTextLength)) + "...\"";
}

}  // namespace

std::string ColumnChange(std::string_view column, std::string_view before, std::string_view after) {
  if (platform::ContainsIgnoringCase(column, "password")) {
    return std::string(column);
  }
  return std::string(column) + " " + Shortened(before) + " -> " + Shortened(after);
}

std::string TabSavedChange(std::string_view tab_name, const std::vector<std::string>& columns) {
  return std::string(tab_name) + " tab saved: " + NameList(columns);
}

}  // namespace tvr::cart
