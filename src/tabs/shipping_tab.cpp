/*
 * Draws and saves the Shipping tab: a client's shipping types (table shiptype), one at a time, and
 * the grid of charge ranges of that type (table shipping), whose rows belong to a type through its
 * name in column shipname. ShowShippingTab lists the types, picks one with TypeToShow, draws its
 * fields and its grid, and notes each drawn grid row's text so a later save can tell what was
 * changed on the page. It posts back LastType (the shown type's stored name) and ShippingGridSize,
 * which SaveShippingTab uses to find the type row and read the numbered grid fields. A confirmed
 * "Delete Type" removes the type and its grid and stores nothing else; otherwise the save checks
 * every value of the type row and grid before writing, and stores them against the drawn values
 * when the post carries them, or plainly when it does not. An "Add Type" is handled last, after
 * the shown type is stored.
 */
#include "tabs/shipping_tab.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/query_text.h"
#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "settings/text.h"
#include "tabs/client_tabs.h"
#include "tabs/drawn_values.h"
#include "tabs/grid_rows.h"
#include "tabs/posted_fields.h"
#include "tabs/save_changes.h"
#include "tabs/widgets.h"

namespace tvr::tabs {

namespace {

using engine::CBRecordset;
using engine::Value;
using gateway::EscapeHtmlAttribute;
using gateway::SendLine;

// Blank rows drawn after the stored ones; they post as three zeros, which the save treats as an
// empty row and does not append.
constexpr int kEmptyShippingRows = 5;

// Each call opens a new recordset of all the client's types, positioned on the first, which the
// caller closes with DBClose.
CBRecordset OpenTypes(cart::RequestContext& ctx) {
  return ctx.session.Database().OpenRecordset("select * from shiptype where code = " +
                                              engine::QuoteText(ctx.ClientCode));
}

// The type name goes into the query as given, so callers pass the stored spelling where they have
// it.
CBRecordset OpenGrid(cart::RequestContext& ctx, std::string_view type) {
  return ctx.session.Database().OpenRecordset(
      "select * from shipping where code = " + engine::QuoteText(ctx.ClientCode) +
      " and shipname = " + engine::QuoteText(type));
}

// Moves `types` to the type named `name` (letter case ignored); false when there is none.
bool FindType(CBRecordset& types, std::string_view name) {
  // Searches forward from the recordset's current row, not from the first, so callers pass a
  // freshly opened recordset; on false it is left at Eof.
  for (; !types.Eof(); types.MoveNext()) {
    if (platform::EqualsIgnoringCase(types.Text("shipname"), name)) return true;
  }
  return false;
}

// A type name as typed for a new type: trimmed, without double quotes (a query text could not
// select it).
std::string NewTypeName(const cart::RequestContext& ctx) {
  // Trims before removing quotes.
  std::string name(settings::TrimBlanks(ctx.FormField("NewShipType")));
  std::erase(name, '"');
  return name;
}

bool AddTypePressed(const cart::RequestContext& ctx) {
  return platform::EqualsIgnoringCase(ctx.FormField("ShipTypeAction"), "Add Type");
}

// The wanted name comes from the pressed button: the new name for "Add Type", the list choice for
// "Show Type", otherwise the Name field just posted. It is matched ignoring case and the stored
// spelling is returned. For example, names {"Ground", "Air"} and ShipName "air" give "Air". A name
// no type has, such as a refused new one, falls back to the first type; no types give "".
std::string TypeToShow(const cart::RequestContext& ctx, const std::vector<std::string>& names) {
  std::string wanted;
  if (AddTypePressed(ctx)) {
    wanted = NewTypeName(ctx);
  } else if (platform::EqualsIgnoringCase(ctx.FormField("ShipTypeAction"), "Show Type")) {
    wanted = ctx.FormField("ShowShipType");
  } else {
    wanted = ctx.FormField("ShipName");
  }
  for (const std::string& n : names) {
    if (platform::EqualsIgnoringCase(n, wanted)) return n;
  }
  return names.empty() ? std::string() : names.front();
}

// The columns a grid row write sets; passed to the grid saves, and noted as changed when a type is
// deleted.
constexpr std::array<std::string_view, 5> kGridColumns{"code", "From", "To", "Value", "shipname"};
// The cells of a grid row: their columns and their headings.
constexpr std::array<std::string_view, 3> kCellColumns{"From", "To", "Value"};
// "Value" is headed "Charge" on the page, so refusal notices use these labels, by the same index
// as kCellColumns.
constexpr std::array<std::string_view, 3> kCellLabels{"From", "To", "Charge"};

// The columns of a type's row its page edits; each form field is named like its column.
constexpr std::array<std::string_view, 8> kTypeColumns{
    "shipname", "ShipType", "unit", "OtherValue", "OtherType", "Desc", "UPSProduct", "MarkUpPerc"};

// Why a type may not be given the name `name` (trimmed) on its page, or the empty text: a type
// needs a name, and no other type of the client may have it (the grid rows find their type by
// its name).
std::string NameRefusal(cart::RequestContext& ctx, std::string_view name, std::string_view stored) {
  // The checks run in order. A name equal to the trimmed stored one, ignoring case, is accepted
  // before the query, so a type can keep or recase its own name without finding itself; stored
  // "Ground" and name "GROUND" pass with no lookup.
  if (name.empty()) return "a shipping type needs a name";
  if (name.find('"') != std::string_view::npos) return "a shipping type's name takes no \"";
  if (platform::EqualsIgnoringCase(name, settings::TrimBlanks(stored))) return {};
  CBRecordset others = OpenTypes(ctx);
  const bool taken = FindType(others, name);
  others.DBClose();
  return taken ? "there is already a shipping type of that name" : std::string();
}

// A grid row as the page shows it: from, to and charge in general form.
std::string GridRowText(double from, double to, double value) {
  // Posted and stored rows are both rendered here from numbers, so a row re-posted as "4.50" or
  // "4.5" gives the same text and compares unchanged with its drawn text.
  return GeneralNumber(from) + " / " + GeneralNumber(to) + " / " + GeneralNumber(value);
}

// A null stored cell counts as 0, like an empty posted one.
double NumberOf(CBRecordset& rs, std::string_view column) {
  const Value& v = rs.Fields(column).Value;
  return v.is_null() ? 0 : v.ToNumber();
}

// Passed to SaveDrawnGrid as the way to render a stored row for comparison with its drawn text.
std::string StoredGridRowText(CBRecordset& grid) {
  return GridRowText(NumberOf(grid, "From"), NumberOf(grid, "To"), NumberOf(grid, "Value"));
}

// The cells are named from<n>, to<n> and value<n>, which SaveShippingTab reads for n from 1 to
// ShippingGridSize; values are inserted as given, and callers pass numbers.
void GridRowLine(int n, const std::string& from, const std::string& to, const std::string& value) {
  const std::string s = std::to_string(n);
  // Each cell named by its column's heading and the row's number.
  SendLine("<tr><td><input type=text size=10 name=\"from" + s + "\" aria-label=\"From " + s +
           "\" value=\"" + from + "\"></td><td><input type=text size=10 name=\"to" + s +
           "\" aria-label=\"To " + s + "\" value=\"" + to +
           "\"></td><td><input type=text size=10 name=\"value" + s + "\" aria-label=\"Charge " + s +
           "\" value=\"" + value + "\"></td>");
}

// Marks the type named `name` deleted with every row of its grid, each under its lock.
void DeleteType(cart::RequestContext& ctx, const std::string& name) {
  // `name` is LastType; a type renamed or deleted since the page was drawn is not found, and the
  // notice says so.
  CBRecordset types = OpenTypes(ctx);
  if (!FindType(types, name)) {
    AddSaveNotice(ctx, "No shipping type named \"" + gateway::EscapeHtmlText(name) +
                           "\" is stored now, so none was deleted.");
    return;
  }
  // The stored spelling is used for the grid query, since LastType may differ from it in letter
  // case.
  const std::string stored = types.Text("shipname");
  CBRecordset grid = OpenGrid(ctx, stored);
  int rates = 0;
  // Grid rows go first, each locked before it is deleted, and are counted for the notice.
  for (; !grid.Eof(); grid.MoveNext()) {
    LockRow(grid);
    grid.Delete();
    grid.Update();
    ++rates;
  }
  grid.DBClose();
  LockRow(types);
  types.Delete();
  types.Update();
  types.DBClose();
  // Notes the grid's columns as changed in the review.
  for (std::string_view c : kGridColumns) NoteColumnChanged(ctx.review, c);
  // One row gives "deleted with 1 rate.", three give "deleted with 3 rates.".
  AddSaveNotice(ctx, "Shipping type \"" + gateway::EscapeHtmlText(stored) + "\" deleted with " +
                         std::to_string(rates) + (rates == 1 ? " rate." : " rates."));
}

}  // namespace

// Compares the pressed button's value, ignoring case.
bool ShipTypeDeleteRequested(const cart::RequestContext& ctx) {
  return platform::EqualsIgnoringCase(ctx.FormField("ShipTypeAction"), "Delete Type");
}

// The Delete Type button's script sets ConfirmDelete to "Yes" once the user agrees.
bool ShipTypeDeleteConfirmed(const cart::RequestContext& ctx) {
  return platform::EqualsIgnoringCase(ctx.FormField("ConfirmDelete"), "Yes");
}

// The text is also embedded unescaped in the button's confirm() script.
std::string_view ShipTypeDeleteQuestion() {
  return "Delete the shipping type shown and every rate of its grid? This cannot be undone.";
}

void ShowShippingTab(cart::RequestContext& ctx) {
  // Both hidden fields name the tab: the tab to save on the next post, and the tab to keep on
  // screen.
  SendLine("<input type=hidden name=\"TabToSave\" value=\"Shipping\">");
  SendLine("<input type=hidden name=\"TabName\" value=\"Shipping\">");

  std::vector<std::string> names;
  // A first pass collects every name, so the shown type is known before anything is drawn.
  CBRecordset types = OpenTypes(ctx);
  for (; !types.Eof(); types.MoveNext()) names.push_back(types.Text("shipname"));
  const std::string shown = TypeToShow(ctx, names);

  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  // The list and its "Show Type" button appear only when the client has types.
  if (!names.empty()) {
    std::string list = "<select name=\"ShowShipType\" aria-label=\"Shipping Type\">";
    for (const std::string& n : names) {
      list += "<option " + SelectedIf(n, shown) + "value=\"" + EscapeHtmlAttribute(n) + "\">" +
              gateway::EscapeHtmlText(n);
    }
    SendLine("<tr><td>" + Wrapped("Shipping Type") + "</td><td>" + list +
             "</select> <input type=submit name=\"ShipTypeAction\" value=\"Show Type\"></td>");
  }
  SendLine("<tr><td>" + Wrapped("New Shipping Type") +
           "</td><td><input type=text size=20 name=\"NewShipType\" maxlength=\"40\" "
           "aria-label=\"New Shipping Type\"> "
           "<input type=submit name=\"ShipTypeAction\" value=\"Add Type\"></td>");
  SendLine("</table>");
  // With no types, only the add box is drawn and no LastType or grid fields are posted.
  if (names.empty()) {
    SendLine(Wrapped("This client has no shipping types yet."));
    types.DBClose();
    return;
  }

  // Reopened because the name loop left the recordset at Eof and FindType only moves forward;
  // `shown` comes from `names`, so the search lands on it.
  types.DBClose();
  types = OpenTypes(ctx);
  FindType(types, shown);
  // LastType carries the stored name, so the save finds the type's row even when its Name field
  // was edited.
  SendLine("<input type=hidden name=\"LastType\" value=\"" + EscapeHtmlAttribute(shown) + "\">");
  // The script asks first and marks the post confirmed; without script the program asks.
  SendLine("<input type=hidden name=\"ConfirmDelete\" value=\"\">");

  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  // Cancelling the confirm returns false and the form is not sent; agreeing sets ConfirmDelete
  // before the post. Without script, ConfirmDelete stays empty.
  SendLine("<tr><td>" + Wrapped("Name") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "ShipName", "30"), "Name") +
           " <input type=submit name=\"ShipTypeAction\" value=\"Delete Type\" "
           "OnClick=\"if (!confirm('" +
           std::string(ShipTypeDeleteQuestion()) +
           "')) return false; document.Form.ConfirmDelete.value='Yes'; return true;\"></td>");
  SendLine("<tr><td>" + Wrapped("Description") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "Desc", "40"), "Description") + "</td>");
  SendLine("<tr><td>" + Wrapped("Charge Based On") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "ShipType", "20"), "Charge Based On") + "</td>");
  SendLine("<tr><td>" + Wrapped("Unit") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "Unit", "20"), "Unit") + "</td>");
  SendLine("<tr><td>" + Wrapped("Other Charge") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "OtherValue", "10"), "Other Charge") + " " +
           NamedBy(FieldWidget(ctx.review, types, "OtherType", "20"), "Other Charge Type") +
           "</td>");
  SendLine("<tr><td>" + Wrapped("UPS Product") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "UPSProduct", "20"), "UPS Product") + "</td>");
  SendLine("<tr><td>" + Wrapped("Mark Up %") + "</td><td>" +
           NamedBy(FieldWidget(ctx.review, types, "MarkUpPerc", "10"), "Mark Up %") + "</td>");
  SendLine("</table>");
  types.DBClose();

  SendLine(Wrapped("<b>Shipping Grid</b><br>"));
  SendLine("<table border=0 cellspacing=3 cellpadding=1>");
  SendLine("<tr><td>" + Wrapped("From") + "</td><td>" + Wrapped("To") + "</td><td>" +
           Wrapped("Charge") + "</td>");
  // Rows are numbered from 1 across stored and blank rows: three stored rows take 1 to 3, the
  // blanks 4 to 8, and ShippingGridSize is 8.
  int n = 0;
  CBRecordset grid = OpenGrid(ctx, shown);
  auto number = [&](std::string_view column) {
    const Value& v = grid.Fields(column).Value;
    return GeneralNumber(v.is_null() ? 0 : v.ToNumber());
  };
  for (; !grid.Eof(); grid.MoveNext()) {
    // Drawn rows are noted in order with their bookmarks, so the save can match posted row i with
    // drawn row i.
    NoteDrawnRow(ctx.review, grid.Bookmark(), StoredGridRowText(grid));
    GridRowLine(++n, number("From"), number("To"), number("Value"));
  }
  grid.DBClose();
  for (int i = 0; i < kEmptyShippingRows; ++i) GridRowLine(++n, "0", "0", "0");
  SendLine("<input type=hidden name=\"ShippingGridSize\" value=\"" + std::to_string(n) + "\">");
  SendLine("</table>");
}

void SaveShippingTab(cart::RequestContext& ctx) {
  // A delete is handled alone; unconfirmed, it returns with nothing stored.
  if (ShipTypeDeleteRequested(ctx)) {
    if (ShipTypeDeleteConfirmed(ctx)) DeleteType(ctx, ctx.FormField("LastType"));
    return;
  }
  const std::string last_type = ctx.FormField("LastType");
  const Value code(ctx.ClientCode);

  CBRecordset types = OpenTypes(ctx);
  // Not found when the type was renamed or deleted elsewhere since drawing, or when no LastType
  // was posted.
  const bool found = FindType(types, last_type);
  // The name the type's rows have now: the grid rows this save appends get it, and a new name
  // stored from this page is then given to every row of the type.
  const std::string stored_name = found ? types.Text("shipname") : last_type;
  RowValues type_row{{"code", code}};
  std::string ship_name = stored_name;
  {
    // Posted type values are taken only when the row exists; otherwise nothing of the type row is
    // written.
    RowValues posted = found ? PostedValues(ctx, types, kTypeColumns) : RowValues{};
    for (ColumnValue& cv : posted) {
      // A refused name is reported and left out, so the type keeps its stored name while its other
      // fields are still stored.
      if (platform::EqualsIgnoringCase(cv.column, "shipname")) {
        const std::string name(settings::TrimBlanks(cv.value.ToText()));
        if (const std::string why = NameRefusal(ctx, name, stored_name); !why.empty()) {
          NoteRefused(ctx, FieldLabel("ShipName"), cv.value.ToText(), why);
          continue;
        }
        ship_name = cv.value.ToText();
      }
      type_row.push_back(std::move(cv));
    }
  }
  bool renamed = false;
  if (Stamped(ctx.review)) {
    if (!found) {
      // The type was renamed or deleted elsewhere since the page was drawn: what was changed
      // here of it has no row to go to.
      for (std::string_view column : kTypeColumns) {
        // Each posted type field is reviewed against an empty stored value; those the review would
        // store are reported as conflicts, since they have no row to go to.
        const std::string posted = PostedFieldText(types, column, ctx.FormField(column));
        if (Review(ctx.review, column, posted, "") == Verdict::kStore) {
          NoteConflict(ctx.review,
                       {std::string(column), "(no shipping type " + last_type + " now)", posted});
        }
      }
    }
  }

  // The grid is opened under the posted LastType.
  CBRecordset grid = OpenGrid(ctx, last_type);
  std::vector<PostedRow> rows;
  const int n = GridSize(ctx, "ShippingGridSize");
  // On a reviewed save, appended rows take the stored name, and the rename below then moves every
  // row of the type; on a plain save they take the name posted here.
  const Value row_name(Stamped(ctx.review) ? stored_name : ship_name);
  for (int i = 1; i <= n; ++i) {
    const std::string s = std::to_string(i);
    const std::string texts[3] = {ctx.FormField("from" + s), ctx.FormField("to" + s),
                                  ctx.FormField("value" + s)};
    // Only a leading number of each cell is used; the row text and values are built from these
    // numbers.
    const double from = LeadingNumber(texts[0]);
    const double to = LeadingNumber(texts[1]);
    const double value = LeadingNumber(texts[2]);
    PostedRow& row = rows.emplace_back();
    row.text = GridRowText(from, to, value);
    // A cell its column cannot take leaves the row as stored.
    for (int c = 0; c < 3 && !row.refused; ++c) {
      if (const std::string why = WhyRefused(grid, kCellColumns[c], texts[c]); !why.empty()) {
        NoteRefused(ctx, "Shipping grid row " + s + ", " + std::string(kCellLabels[c]), texts[c],
                    why);
        row.refused = true;
      }
    }
    // Refused and all-zero rows get no values, so nothing is written for them.
    if (row.refused || (from == 0 && to == 0 && value == 0)) continue;
    row.values = RowValues{{"code", code},
                           {"From", Value(from)},
                           {"To", Value(to)},
                           {"Value", Value(value)},
                           {"shipname", row_name}};
  }
  // Nothing is written until every value is known to fit.
  if (found) CheckRowValues(types, type_row);
  // Type row checked only when found, since only then is it written.
  for (const PostedRow& row : rows) {
    if (row.values) CheckRowValues(grid, *row.values);
  }
  if (found && Stamped(ctx.review)) {
    // Reviewed against the type's row as stored now, under the lock it is written with.
    for (const ColumnValue& cv : StoreReviewed(ctx, types, type_row)) {
      renamed = renamed || platform::EqualsIgnoringCase(cv.column, "shipname");
    }
  } else if (found) {
    // A post without drawn values writes every posted type column.
    UpdateRow(ctx.review, types, type_row);
  }
  types.DBClose();
  if (Stamped(ctx.review) && !found) {
    // Rows changed here would belong to no type: they are named, not stored.
    const std::vector<DrawnRow>& drawn = DrawnRows(ctx.review);
    // A posted row is changed when its digest differs from that of the drawn row at the same
    // index; rows past the drawn ones count only when they carry values, so an untouched blank row
    // of zeros is not reported. With two drawn rows, posted rows 3 onward are the blanks.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool changed =
          i < drawn.size() ? Digest(rows[i].text) != drawn[i].digest : rows[i].values.has_value();
      if (changed) {
        NoteConflict(ctx.review, {"Shipping grid row " + std::to_string(i + 1),
                                  "(no shipping type " + last_type + " now)", rows[i].text});
      }
    }
  } else if (Stamped(ctx.review)) {
    // Reviews each posted row against its drawn text and the stored row now, and appends new rows.
    SaveDrawnGrid(ctx.review, grid, rows, StoredGridRowText, "Shipping grid row", ctx.ClientCode,
                  kGridColumns);
    if (renamed && found) {
      // The type's rows follow its new name, whoever added them.
      const RowValues name{{"shipname", Value(ship_name)}};
      // Walks the grid from its first row, giving every row the new name.
      for (grid.MoveFirst(); !grid.Eof(); grid.MoveNext()) UpdateRow(ctx.review, grid, name);
    }
  } else {
    SaveGrid(ctx.review, grid, rows, kGridColumns);
  }
  grid.DBClose();

  // The add runs after the shown type was stored; the redrawn page then shows the new type through
  // TypeToShow.
  if (AddTypePressed(ctx)) {
    const std::string name = NewTypeName(ctx);
    CBRecordset all = OpenTypes(ctx);
    if (name.empty()) {
      AddSaveNotice(ctx, "No shipping type added: a new shipping type needs a name.");
    } else if (FindType(all, name)) {
      // FindType left the recordset on the match, so the notice gives the stored spelling of the
      // existing name.
      AddSaveNotice(ctx, "No shipping type added: there is already a shipping type named \"" +
                             gateway::EscapeHtmlText(all.Text("shipname")) + "\".");
    } else {
      // A new type gets only its client code and name; its grid starts empty.
      const RowValues new_type{{"code", code}, {"shipname", Value(name)}};
      CheckRowValues(all, new_type);
      all.AddNew();
      AssignRowValues(ctx.review, all, new_type);
      all.Update();
      // Noted so the save reports the tab as saved, since this row write goes outside the review
      // of posted fields.
      NoteRowsChanged(ctx.review);
    }
    all.DBClose();
  }
}

}  // namespace tvr::tabs
