/*
 * Draws and saves the four sub-tabs of the plus settings page, each a fixed table of TabField rows
 * shown from the session's plus recordset. ShowPlusTab picks the current sub-tab through
 * CurrentPlusTab, draws a button for each other sub-tab, and hands a known name to ShowPlusSubTab.
 * The page carries the shown sub-tab back in the hidden PlusTabToSave field. On the next post,
 * SavePlusTab resolves that name through PlusTabFields and stores only that table's columns. Names
 * are matched without regard to case throughout.
 */
#include "tabs/plus_tabs.h"

#include <array>

#include "engine/query_text.h"
#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "settings/activity_log.h"
#include "tabs/client_tabs.h"
#include "tabs/drawn_values.h"

namespace tvr::tabs {

namespace {

using gateway::SendLine;

// The sub-tab names in the order the button row draws them. Each is also the value a posted
// PlusTab button sends, and the first is the default. PlusTabFields maps each index to its field
// table, so reordering this list changes that mapping.
constexpr std::array<std::string_view, 4> kNames{"CyberCash(TM)", "Run External CGI",
                                                 "Run External Program", "Export Orders"};

constexpr TabField Row(std::string_view column, std::string_view label, std::string_view size) {
  return {column, label, size, Place::kRow};
}
constexpr TabField Check(std::string_view column, std::string_view label) {
  return {column, label, {}, Place::kCheckRow};
}
// Memo rows pass "6" in the size slot plus a fifth member of "50", which Row leaves out.
constexpr TabField Memo(std::string_view column, std::string_view label) {
  return {column, label, "6", Place::kRow, "50"};
}

// The two radio choices shared by the three Place::kRadios location fields below. The one-letter
// code is what the field holds.
constexpr std::array kFileLocations{
    Choice{"C", "In the system directory"},
    Choice{"F", "Full path given"},
};

// Each field table lists one sub-tab's columns of the plus row, in the order ShowFieldRows draws
// them and PostedValues reads them on save.
constexpr std::array kCyberCash{
    Check("UseCC", "Use CyberCash"),
    Row("CCHost", "Host", "40"),
    Row("CCPort", "Port", "6"),
    Row("CCSecret", "Merchant Secret", "30"),
    Row("CCCurrency", "Currency", "6"),
    Row("CCCGI", "Merchant CGI", "40"),
    Row("CCMethod", "Payment Method", "20"),
    Row("CCOKText", "Approved Text", "40"),
    Row("CCFailText", "Declined Text", "40"),
    Row("CCVersion", "Version", "6"),
    Row("CC3Config", "Version 3 Configuration File", "40"),
};

constexpr std::array kExternalCgi{
    Check("UseCGI", "Run an external CGI program after each order"),
    Row("CGI", "CGI Address", "40"),
    Row("CGIDir", "CGI Directory", "40"),
    Row("CGIMethod", "Method (GET or POST)", "6"),
    Row("CGIType", "Type", "20"),
    Memo("CGIParams", "Parameters"),
    Row("CGIOutput", "Output File", "40"),
    TabField{"CGIOFLoc", "Output File Location", {}, Place::kRadios, {}, kFileLocations},
    Check("CGIDoItems", "Send every item of the order"),
};

constexpr std::array kExternalProgram{
    Check("UseCMDLine", "Run an external program after each order"),
    Row("CMDLine", "Command Line", "60"),
};

constexpr std::array kExport{
    Check("UseExport", "Export each order"),
    Row("ExportType", "Export Type", "20"),
    Row("ExportDir", "Export File", "40"),
    Memo("ExportData", "Order Data"),
    TabField{"ExpOFLoc", "Export File Location", {}, Place::kRadios, {}, kFileLocations},
    Row("expformat", "Format", "20"),
    Row("Delimiter", "Delimiter", "5"),
    Check("UseItem", "Export the items of each order"),
    Row("ItemType", "Item Export Type", "20"),
    Row("ItemDir", "Item Export File", "40"),
    Memo("ItemData", "Item Data"),
    TabField{"ItemOFLoc", "Item File Location", {}, Place::kRadios, {}, kFileLocations},
};

// The order values the cart programs put in place of their names in a command line or a
// parameter.
constexpr std::array<std::string_view, 8> kOrderVariables{"#OrderNo#",  "#Code#",     "#CustCode#",
                                                          "#SubTotal#", "#Shipping#", "#Tax#",
                                                          "#Total#",    "#PayMethod#"};

// Builds one option per order variable, its value and its text both being the placeholder itself.
// The CGI and program sub-tabs put these in their selects.
std::string VariableOptions() {
  std::string options;
  for (std::string_view v : kOrderVariables) {
    options += "<option value=\"" + std::string(v) + "\">" + std::string(v);
  }
  return options;
}

}  // namespace

std::span<const std::string_view> PlusTabNames() { return kNames; }

// A non-empty ctx.PlusTabToSave wins over a posted PlusTab button, and with neither the first name
// is used. The result can be any posted text, not only a known name, which is why ShowPlusTab
// checks it.
std::string CurrentPlusTab(const cart::RequestContext& ctx) {
  if (!ctx.PlusTabToSave.empty()) return ctx.PlusTabToSave;
  std::string tab = ctx.FormField("PlusTab");
  return tab.empty() ? std::string(kNames[0]) : tab;
}

// Returns an empty span for an unknown name, which both callers treat as nothing to do. The span
// points into one of the constexpr arrays, so its data pointer tells which table it is.
std::span<const TabField> PlusTabFields(std::string_view sub_tab) {
  if (platform::EqualsIgnoringCase(sub_tab, kNames[0])) return kCyberCash;
  if (platform::EqualsIgnoringCase(sub_tab, kNames[1])) return kExternalCgi;
  if (platform::EqualsIgnoringCase(sub_tab, kNames[2])) return kExternalProgram;
  if (platform::EqualsIgnoringCase(sub_tab, kNames[3])) return kExport;
  return {};
}

void ShowPlusSubTab(cart::RequestContext& ctx, std::string_view sub_tab) {
  const auto fields = PlusTabFields(sub_tab);
  if (fields.empty()) return;
  engine::CBRecordset& plus = ctx.session.PlusRS();
  // With no plus row for this client there is nothing to draw, so only the setup hint is sent and
  // no table is opened.
  if (plus.Eof()) {
    SendLine(
        Wrapped("This client has no Tulvar+ settings yet; the administrator sets them up "
                "with \"Setup Tulvar+\" on the configuration page."));
    return;
  }
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  ShowFieldRows(ctx.review, plus, fields, "<td>");
  // Which table came back is told by comparing data pointers with the arrays. The first table gets
  // a test button; the CGI and program tables get their helper rows.
  if (fields.data() == kCyberCash.data()) {
    SendLine(
        "<tr><td>&nbsp;</td><td><input type=submit name=\"Action\" value=\"Test "
        "CyberCash\"></td>");
  } else if (fields.data() == kExternalCgi.data()) {
    // The Add button runs the page's AddParam script. ParamValue1 offers a typed value and
    // ParamValue2 one of the order variables.
    SendLine("<tr><td>" + Wrapped("Add Parameter") + "</td><td>" + Wrapped("Name") +
             " <input type=text size=15 name=\"ParamName\" aria-label=\"Parameter Name\"> " +
             Wrapped("Value") +
             " <input type=text size=15 name=\"ParamValue1\" aria-label=\"Parameter Value\"> " +
             Wrapped("or") + " <select name=\"ParamValue2\" aria-label=\"Parameter Value\">" +
             VariableOptions() +
             "</select> <input type=button value=\"Add\" OnClick=\"AddParam()\"></td>");
  } else if (fields.data() == kExternalProgram.data()) {
    // A select of the order variables, with a button that runs the page's AppendToCommand script.
    SendLine("<tr><td>" + Wrapped("Order Values") +
             "</td><td><select name=\"List\" aria-label=\"Order Values\">" + VariableOptions() +
             "</select> <input type=button value=\"Append To Command Line\" "
             "OnClick=\"AppendToCommand()\"></td>");
  }
  SendLine("</table>");
}

void ShowPlusTab(cart::RequestContext& ctx) {
  settings::LogActivity("In ShowPlusTab()");
  const std::string current = CurrentPlusTab(ctx);
  bool known = false;
  SendLine("<table border=1 cellspacing=2 cellpadding=2><tr>");
  for (std::string_view name : kNames) {
    // The current sub-tab is drawn as bold text instead of a button. known records whether the
    // current name matches any sub-tab at all.
    if (platform::EqualsIgnoringCase(name, current)) {
      known = true;
      SendLine("<td align=center bgcolor=#dddddd>" + Wrapped("<b>" + std::string(name) + "</b>") +
               "</td>");
    } else {
      SendLine("<td align=center><input type=submit name=\"PlusTab\" value=\"" + std::string(name) +
               "\"></td>");
    }
  }
  // The content cell spans every button column: with four names this gives colspan="4".
  SendLine("<tr><td bgcolor=#dddddd colspan=\"" + std::to_string(kNames.size()) + "\">");
  // These hidden fields name the tab and sub-tab for the next post's save. The sub-tab name is
  // escaped because it can be any posted text.
  SendLine("<input type=hidden name=\"TabToSave\" value=\"Tulvar+\">");
  SendLine("<input type=hidden name=\"PlusTabToSave\" value=\"" +
           gateway::EscapeHtmlAttribute(current) + "\">");
  if (known) {
    ShowPlusSubTab(ctx, current);
  } else {
    // An unknown name is echoed as escaped text instead of a field table.
    SendLine(Wrapped("PlusTab = " + gateway::EscapeHtmlText(current)));
  }
  settings::LogActivity("Back in ShowPlusTab()");
  SendLine("</td>");
  SendLine("</table>");
}

void SavePlusTab(cart::RequestContext& ctx) {
  // The sub-tab comes from the hidden field the page drew, not from a pressed button, so the
  // columns saved are the ones that were shown.
  const auto fields = PlusTabFields(ctx.FormField("PlusTabToSave"));
  if (fields.empty()) return;
  engine::CBRecordset& standing = ctx.session.PlusRS();
  // The session's plus recordset is used only when it stands on this client's row, with codes
  // compared without regard to case. Otherwise the client's row is opened by code.
  if (!standing.Eof() &&
      platform::EqualsIgnoringCase(standing.Fields("code").Value.ToText(), ctx.ClientCode)) {
    StoreReviewed(ctx, standing, PostedValues(ctx, standing, fields));
    return;
  }
  engine::CBRecordset own = ctx.session.Database().OpenRecordset(
      "select * from plus where code = " + engine::QuoteText(ctx.ClientCode));
  // With an empty client code nothing is stored. The opened recordset is closed either way.
  if (!ctx.ClientCode.empty()) StoreReviewed(ctx, own, PostedValues(ctx, own, fields));
  own.DBClose();
}

}  // namespace tvr::tabs
