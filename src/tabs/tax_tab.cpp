/*
 * Draws and saves the Tax tab: the client row's tax settings (tax type, flat rate, the base of tax
 * and two checkboxes) and a grid of per-region rates in table tax. ShowTaxTab notes the drawn
 * value of each setting and the text of each stored grid row, and numbers the grid fields up to
 * TaxGridSize. SaveTaxTab takes the posted client columns, drops a refused flat rate and an
 * untouched out-of-list base, and builds the posted grid with SubmittedTaxGrid. Every client value
 * and grid row is checked before the first write; then the client row is stored through
 * StoreReviewed, and the grid through SaveDrawnGrid when the post carries its drawn values, else
 * through SaveGrid.
 */
#include "tabs/tax_tab.h"

#include <array>
#include <optional>
#include <string>

#include "engine/query_text.h"
#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "tabs/client_tabs.h"
#include "tabs/drawn_values.h"
#include "tabs/posted_fields.h"
#include "tabs/save_changes.h"
#include "tabs/tab_fields.h"
#include "tabs/widgets.h"

namespace tvr::tabs {

namespace {

using gateway::SendLine;

// A stored tax type code and its radio label; the stored code is compared ignoring case to pick
// the checked radio.
struct TaxType {
  std::string_view value;
  std::string_view label;
};
constexpr std::array kTaxTypes{
    TaxType{"G", "Use Tax Grid Only"},       TaxType{"F", "Use Flat Tax Only"},
    TaxType{"B", "Use Tax Grid + Flat Tax"}, TaxType{"I", "Built Into Item Cost"},
    TaxType{"N", "Don't Charge Tax"},
};

// Blank rows offered below the stored ones for new regions.
constexpr int kEmptyTaxRows = 5;

// The columns the grid saves set on a row.
constexpr std::array<std::string_view, 3> kGridColumns{"state", "taxrate", "TaxShip"};

// A grid row as the page shows it: the state, the rate in general form, whether shipping is
// taxed.
std::string GridRowText(std::string_view state, double rate, bool ship) {
  // Trailing blanks of the state are cut, so a stored state padded with spaces matches the same
  // state posted without them; "CA  ", 0.0725 and taxed shipping give "CA / " followed by the
  // general form of 0.0725 and " / shipping taxed".
  std::string text(state);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + " / " + GeneralNumber(rate) + " / " +
         (ship ? "shipping taxed" : "shipping not taxed");
}

// A null stored rate counts as 0, as a blank posted rate would.
std::string StoredGridRowText(engine::CBRecordset& rows) {
  const engine::Value& rate = rows.Fields("taxrate").Value;
  const double r = rate.is_null() ? 0 : rate.ToNumber();
  return GridRowText(rows.Text("state"), r, rows.Fields("TaxShip").Value.ToBoolean());
}

}  // namespace

engine::CBRecordset OpenTaxRows(cart::RequestContext& ctx) {
  return ctx.session.Database().OpenRecordset("select * from tax where code = " +
                                              engine::QuoteText(ctx.ClientCode));
}

void ShowTaxTab(cart::RequestContext& ctx) {
  // The settings are read from the session's client row, which SaveTaxTab also writes.
  engine::CBRecordset& client = ctx.session.ClientRS();
  const std::string tax_type = client.Text("taxtype");
  std::string types = "<b>Tax Type</b><br>";
  for (const TaxType& t : kTaxTypes) {
    types += NamedBy("<input type=radio name=\"TaxType\" value=\"" + std::string(t.value) + "\"" +
                         (platform::EqualsIgnoringCase(tax_type, t.value) ? "CHECKED" : "") + ">",
                     "Tax Type: " + std::string(t.label)) +
             std::string(t.label) + "<br>";
  }
  // Radios are not drawn through FieldWidget, so their drawn value is noted here for the save's
  // review; BaseTaxOn below is noted the same way.
  NoteDrawn(ctx.review, "TaxType", StoredFieldText(client, "TaxType"));
  SendLine("<table border=1 cellspacing=1 cellpadding=1><tr><td valign=top>");
  SendLine(Wrapped(types));

  const std::string base = client.Text("BaseTaxOn");
  std::string settings =
      "Flat Tax Rate " +
      NamedBy(FieldWidget(ctx.review, client, "TaxRate", "10"), "Flat Tax Rate") + "<br>";
  settings += "Base Tax On <select name=\"BaseTaxOn\" aria-label=\"Base Tax On\">";
  // A stored base that is neither choice leaves no option SELECTED, so the browser shows "State".
  for (std::string_view choice : {"State", "Country"}) {
    settings += "<option value=\"" + std::string(choice) + "\"" +
                (platform::EqualsIgnoringCase(base, choice) ? " SELECTED" : "") + ">" +
                std::string(choice);
  }
  settings += "</select><br>";
  NoteDrawn(ctx.review, "BaseTaxOn", StoredFieldText(client, "BaseTaxOn"));
  settings += FieldWidget(ctx.review, client, "DefaultTax",
                          "Use flat tax as default value if <br>there is no grid match") +
              "<br>";
  settings += FieldWidget(ctx.review, client, "TaxShip", "Tax shipping in all cases") + "<p>";
  settings +=
      "All tax rates should be entered in<br>decimal form.  (Ex. 5.975% should<br>"
      "be entered as 0.05975)";
  SendLine("</td><td>");
  SendLine(Wrapped(settings));

  SendLine("</td><tr><td colspan=2>");
  SendLine(Wrapped("<b>Tax Grid</b><br>"));
  SendLine("<table border=0 cellspacing=3 cellpadding=1>");
  SendLine("<tr><td>" + Wrapped("State/Province/Country") + "</td><td>" + Wrapped("Tax Rate") +
           "</td><td>" + Wrapped("Tax Shipping") + "</td>");

  int n = 0;
  engine::CBRecordset rows = OpenTaxRows(ctx);
  // Rows with an empty state are neither drawn nor noted, so the drawn row numbers count only
  // drawn rows and match the order of the posted ones.
  for (; !rows.Eof(); rows.MoveNext()) {
    const std::string state = rows.Text("state");
    if (state.empty()) continue;
    ++n;
    const std::string s = std::to_string(n);
    // Each input's maxlength is its column's width, so a browser will not let a longer value be
    // typed.
    const int state_width = rows.ColumnWidth("state");
    const engine::Value rate = rows.Fields("taxrate").Value;
    const std::string rate_text = GeneralNumber(rate.is_null() ? 0 : rate.ToNumber());
    const int rate_width = rows.ColumnWidth("taxrate");
    const bool ship = rows.Fields("TaxShip").Value.ToBoolean();
    NoteDrawnRow(ctx.review, rows.Bookmark(), StoredGridRowText(rows));
    SendLine("<tr><td><input type=text size=20 name=\"State" + s +
             "\" aria-label=\"State/Province/Country " + s + "\" value=\"" +
             gateway::EscapeHtmlAttribute(state) + "\" maxlength=\"" + std::to_string(state_width) +
             "\"></td>");
    SendLine("<td><input type=text size=10 name=\"TaxRate" + s + "\" aria-label=\"Tax Rate " + s +
             "\" value=\"" + rate_text + "\" maxlength=\"" + std::to_string(rate_width) +
             "\"></td>");
    SendLine(std::string("<td><input ") + (ship ? "checked " : "") +
             "type=checkbox name=\"TaxShip" + s + "\" aria-label=\"Tax Shipping " + s +
             "\" value=\"Y\"></td>");
    // The help text sits once, beside the first stored row; with no stored rows it is not drawn.
    if (n == 1) {
      SendLine("<td rowspan=50 valign=top><font size=-1 face=Arial,Helvetica>");
      SendLine("To add or edit items to the <br>");
      SendLine("grid, simply fill in the fields <br>");
      SendLine("with the appropriate values.<p>");
      SendLine("To delete values, delete<br>");
      SendLine("the value in the state column<br>");
      SendLine("for the item you with to delete.");
      SendLine("</font>");
    }
  }
  rows.DBClose();
  // Blank rows carry an empty state, which the save skips, so their rate of 0 is not taken as a
  // removal.
  for (int i = 0; i < kEmptyTaxRows; ++i) {
    const std::string s = std::to_string(++n);
    SendLine("<tr><td><input type=text size=20 name=\"State" + s +
             "\" aria-label=\"State/Province/Country " + s +
             "\" value=\"\" maxlength=\"30\"></td>");
    SendLine("<td><input type=text size=10 name=\"TaxRate" + s + "\" aria-label=\"Tax Rate " + s +
             "\" value=\"0\" maxlength=\"8\"></td>");
    SendLine("<td><input type=checkbox name=\"TaxShip" + s + "\" aria-label=\"Tax Shipping " + s +
             "\" value=\"Y\"></td>");
  }
  // The count of stored plus blank rows; the save reads rows 1 to this count.
  SendLine("<input type=hidden name=\"TaxGridSize\" value=\"" + std::to_string(n) + "\">");
  SendLine("</table>");
  SendLine("</td></table>");
}

// Accepts a rate from 0 to 1 inclusive. "0.05" passes; "5.975" is refused with a hint to enter
// 0.05975; "-1" is out of range; text with no number is refused as not a number.
std::string TaxRateRefusal(std::string_view text) {
  const std::optional<double> rate = PostedNumber(text);
  if (!rate) return "not a number; tax rates are entered in decimal form, from 0 to 1";
  if (*rate > 1) {
    return "a tax rate is entered in decimal form: enter " + GeneralNumber(*rate) + " % as " +
           GeneralNumber(*rate / 100);
  }
  if (*rate < 0) return "a tax rate is a number from 0 to 1";
  return {};
}

// Returns one row per posted grid row, in order, including rows with an empty state, so index i
// matches drawn row i for SaveDrawnGrid. A row without values stores nothing of its own.
std::vector<PostedRow> SubmittedTaxGrid(cart::RequestContext& ctx, engine::CBRecordset& table) {
  std::vector<PostedRow> rows;
  const int n = GridSize(ctx, "TaxGridSize");
  for (int i = 1; i <= n; ++i) {
    const std::string s = std::to_string(i);
    const std::string state = ctx.FormField("state" + s);
    const std::string rate = ctx.FormField("taxrate" + s);
    const bool ship = platform::EqualsIgnoringCase(ctx.FormField("TaxShip" + s), "Y");
    PostedRow& row = rows.emplace_back();
    row.text = GridRowText(state, LeadingNumber(rate), ship);
    // An empty state is how a row is taken out, as the page's help says; the row gets no values.
    if (state.empty()) continue;
    const std::string label = "Tax grid row " + s;
    if (rate == "0") {
      // A rate of exactly 0 is how a row is taken out of the grid.
      AddSaveNotice(ctx, gateway::EscapeHtmlText(label + " (" + state + ")") +
                             ": a rate of 0 removes the row, so it is not kept.");
      continue;
    }
    // The state is checked first; only when it fits are the rate's range and then its column
    // checked, and the notice names whichever field failed with what was typed in it.
    std::string why = WhyRefused(table, "state", state);
    std::string field = "State/Province/Country";
    std::string typed = state;
    if (why.empty()) {
      why = TaxRateRefusal(rate);
      if (why.empty()) why = WhyRefused(table, "taxrate", rate);
      field = "Tax Rate";
      typed = rate;
    }
    if (!why.empty()) {
      NoteRefused(ctx, label + ", " + field, typed, why);
      row.refused = true;
      continue;
    }
    // The rate is stored as the leading number of its text, the same number used in the row's
    // text.
    row.values = RowValues{
        {"code", engine::Value(ctx.ClientCode)},
        {"taxrate", engine::Value(LeadingNumber(rate))},
        {"state", engine::Value(state)},
        {"TaxShip", engine::Value::Boolean(ship)},
    };
  }
  return rows;
}

void SaveTaxTab(cart::RequestContext& ctx) {
  engine::CBRecordset& client = ctx.session.ClientRS();
  // The client columns the tab edits, as posted.
  RowValues values = PostedValues(ctx, client, TaxColumns());
  const std::string flat = ctx.FormField("TaxRate");
  // The refusal is reported only when TaxRate was among the posted values and so was removed; the
  // stored flat rate then stays.
  if (const std::string why = TaxRateRefusal(flat);
      !why.empty() && std::erase_if(values, [](const ColumnValue& cv) {
                        return platform::EqualsIgnoringCase(cv.column, "TaxRate");
                      }) > 0) {
    NoteRefused(ctx, FieldLabel("TaxRate"), flat, why);
  }
  // A stored base that is none of the list's choices shows as its first, "State": posted back
  // so, it is what the page showed, not a change.
  const std::string base = client.Text("BaseTaxOn");
  if (!platform::EqualsIgnoringCase(base, "State") &&
      !platform::EqualsIgnoringCase(base, "Country") &&
      platform::EqualsIgnoringCase(ctx.FormField("BaseTaxOn"), "State")) {
    std::erase_if(values, [](const ColumnValue& cv) {
      return platform::EqualsIgnoringCase(cv.column, "BaseTaxOn");
    });
  }
  engine::CBRecordset rows = OpenTaxRows(ctx);
  // The grid is read and checked against the tax recordset before anything is stored.
  const std::vector<PostedRow> grid = SubmittedTaxGrid(ctx, rows);
  // Every client value and grid row is checked before the first write, so a value that does not
  // fit leaves the client row and the grid as stored.
  CheckRowValues(client, values);
  for (const PostedRow& row : grid) {
    if (row.values) CheckRowValues(rows, *row.values);
  }
  // The client row is always stored through the review, whether or not the post carries drawn
  // values.
  StoreReviewed(ctx, client, values);
  if (Stamped(ctx.review)) {
    SaveDrawnGrid(ctx.review, rows, grid, StoredGridRowText, "Tax grid row", ctx.ClientCode,
                  kGridColumns);
  } else {
    SaveGrid(ctx.review, rows, grid, kGridColumns);
  }
  rows.DBClose();
}

}  // namespace tvr::tabs
