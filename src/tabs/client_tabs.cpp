/*
 * Draws the client editor's plain tabs as HTML table rows over the session's client row, and
 * stores their posted fields back into that row. Drawing goes through ShowFieldRows, which walks a
 * field table and places each field according to its Place, passing the review to every widget.
 * Saving goes through PostedValues, which converts each column's form field, leaves out refused
 * text with a notice, and hands the rest to StoreReviewed. The Tulvar tab also draws its
 * secure-address fields in a box of their own and checks them against stricter rules before
 * storing.
 */
#include "tabs/client_tabs.h"

#include <string>

#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "settings/text.h"
#include "tabs/drawn_values.h"
#include "tabs/posted_fields.h"
#include "tabs/widgets.h"

namespace tvr::tabs {

namespace {

using gateway::SendLine;

// Falls back to the first field when no column matches, so `fields` must not be empty.
const TabField& FieldNamed(std::span<const TabField> fields, std::string_view column) {
  for (const TabField& f : fields) {
    if (f.column == column) return f;
  }
  return fields.front();
}

// Notes the stored text before drawing. A null column is compared as empty text with each choice's
// value to decide which radio is checked.
std::string Radios(cart::EditorReview& review, engine::CBRecordset& rs, const TabField& field) {
  NoteDrawn(review, field.column, StoredFieldText(rs, field.column));
  engine::Fields& stored = rs.Fields(field.column);
  std::string value = stored.Value.is_null() ? "" : stored.Value.ToText();
  std::string cell;
  for (const Choice& choice : field.choices) {
    cell += NamedBy("<input type=radio name=\"" + std::string(field.column) + "\" value=\"" +
                        std::string(choice.value) + "\" " + CheckedIf(value, choice.value) + ">",
                    std::string(field.label) + ": " + std::string(choice.label)) +
            Wrapped(choice.label) + "<br>";
  }
  return cell;
}

// Shared by both PostedValues overloads: `column_of` pulls the column name out of an entry, so a
// field table and a bare column list take the same path.
template <typename Columns, typename ColumnOf>
RowValues Posted(cart::RequestContext& ctx, engine::CBRecordset& rs, const Columns& columns,
                 ColumnOf column_of) {
  RowValues values;
  for (const auto& entry : columns) {
    const std::string_view column = column_of(entry);
    const std::string text = ctx.FormField(column);
    // A field its column cannot take stays as stored; the others are stored.
    if (const std::string why = WhyRefused(rs, column, text); !why.empty()) {
      NoteRefused(ctx, FieldLabel(column), text, why);
      continue;
    }
    // A value that the conversion leaves null is not added, so that column is not written.
    engine::Value v = FormValueFor(ColumnType(rs, column), text);
    if (!v.is_null()) values.push_back({std::string(column), std::move(v)});
  }
  return values;
}

void SaveClientFields(cart::RequestContext& ctx, std::span<const TabField> fields) {
  // Every plain tab stores into the session's client row; only the field table differs.
  engine::CBRecordset& client = ctx.session.ClientRS();
  StoreReviewed(ctx, client, PostedValues(ctx, client, fields));
}

}  // namespace

RowValues PostedValues(cart::RequestContext& ctx, engine::CBRecordset& rs,
                       std::span<const TabField> fields) {
  return Posted(ctx, rs, fields, [](const TabField& f) { return f.column; });
}

RowValues PostedValues(cart::RequestContext& ctx, engine::CBRecordset& rs,
                       std::span<const std::string_view> columns) {
  return Posted(ctx, rs, columns, [](std::string_view c) { return c; });
}

void ShowFieldRows(cart::EditorReview& review, engine::CBRecordset& rs,
                   std::span<const TabField> fields, std::string_view widget_cell) {
  // `row` collects one table row. kRow, kCheckRow and kRadios flush the open row and start a new
  // one, while kInCell and kInCheckCell append to the open row. flush sends the row, closing its
  // last cell, and empties it.
  std::string row;
  auto flush = [&] {
    if (!row.empty()) SendLine(row + "</td>");
    row.clear();
  };
  for (const TabField& f : fields) {
    switch (f.place) {
      case Place::kRow:
        flush();
        // `widget_cell` opens the widget cell, for example "<td colspan=2>" on the Tulvar tab.
        row = "<tr><td>" + Wrapped(f.label) + "</td>" + std::string(widget_cell) +
              NamedBy(FieldWidget(review, rs, f.column, f.size, f.cols), f.label);
        break;
      case Place::kInCell:
        row += " ";
        if (!f.label.empty()) row += Wrapped(f.label) + " ";
        // A field without a caption of its own (State and Zip beside City) is named by its column.
        row += NamedBy(FieldWidget(review, rs, f.column, f.size, f.cols),
                       f.label.empty() ? f.column : f.label);
        break;
      case Place::kCheckRow:
        flush();
        row = "<tr><td>&nbsp;</td><td>" + FieldWidget(review, rs, f.column, f.label);
        break;
      case Place::kInCheckCell:
        row += " " + FieldWidget(review, rs, f.column, f.label);
        break;
      case Place::kRadios:
        flush();
        row = "<tr><td>" + Wrapped(f.label) + "</td>" + std::string(widget_cell) +
              Radios(review, rs, f);
        break;
      // kSecureBox fields are drawn by ShowTulvarTab in its secure box.
      case Place::kSecureBox:
        break;
    }
  }
  // Sends the last row, which no later field flushed.
  flush();
}

void ShowGeneralTab(cart::RequestContext& ctx) {
  SendLine("<table border=0 cellspacing=1 cellpadding=0>");
  ShowFieldRows(ctx.review, ctx.session.ClientRS(), GeneralFields(), "<td>");
  SendLine("</table>");
}

void ShowTulvarTab(cart::RequestContext& ctx) {
  engine::CBRecordset& rs = ctx.session.ClientRS();
  // `fields` is kept so that the secure fields are looked up in the same table ShowFieldRows drew
  // from.
  const auto fields = TulvarFields();
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  ShowFieldRows(ctx.review, rs, fields, "<td colspan=2>");
  SendLine("</table>");

  // FieldNamed yields the first field when a column is missing from the table.
  const TabField& secure = FieldNamed(fields, "SECURE");
  const TabField& domain = FieldNamed(fields, "SecDomain");
  const TabField& directory = FieldNamed(fields, "SecCGIDir");
  SendLine("<table border=1 cellspacing=1 cellpadding=1><tr><td>");
  SendLine(Wrapped("<b>Secure Transactions</b>"));
  SendLine("  <table border=0 cellspacing=1 cellpadding=1>");
  SendLine("  <tr><td>" + FieldWidget(ctx.review, rs, secure.column, secure.label) + "</td>");
  SendLine("  <td rowspan=6>" +
           Wrapped("Leave these fields blank to have Tulvar automatically find your secure "
                   "domain (recommended).<br>"
                   "The secure domain name must not start with http:// or https:// "
                   "(Ex. secure.example.com or www.example.com).<br>"
                   "Also make sure the CGI "
                   "  directory starts and ends with a forward slash (/).  "
                   "(Ex. /cgi-bin/ or /scripts/)") +
           "</td>");
  // Label and widget each take a row of their own. With the SECURE row and the spacer row, that
  // makes six rows beside the rowspan=6 help cell.
  for (const TabField* f : {&domain, &directory}) {
    SendLine("  <tr><td>" + Wrapped(f->label) + "</td>");
    SendLine("  <tr><td>" + NamedBy(FieldWidget(ctx.review, rs, f->column, f->size), f->label) +
             "</td>");
  }
  SendLine("  <tr><td>&nbsp;<p>&nbsp;<p></td>");
  SendLine("  </table>");
  SendLine("</td></table>");
}

void ShowCustomizeTab(cart::RequestContext& ctx) {
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  ShowFieldRows(ctx.review, ctx.session.ClientRS(), CustomizeFields(), "<td>");
  SendLine("</table>");
}

void ShowCustomize2Tab(cart::RequestContext& ctx) {
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  ShowFieldRows(ctx.review, ctx.session.ClientRS(), Customize2Fields(), "<td>");
  SendLine("</table>");
}

void ShowOrdersTab(cart::RequestContext& ctx) {
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  ShowFieldRows(ctx.review, ctx.session.ClientRS(), OrdersFields(), "<td>");
  SendLine("</table>");
}

void SaveGeneralTab(cart::RequestContext& ctx) { SaveClientFields(ctx, GeneralFields()); }
namespace {

// Why a secure address field cannot be stored as posted (the rules its page prints), or "".
std::string SecureAddressRefusal(std::string_view column, std::string_view text) {
  text = settings::TrimBlanks(text);
  if (text.empty()) return {};  // found by the cart itself
  if (platform::EqualsIgnoringCase(column, "SecDomain")) {
    if (text.find("://") != text.npos || text.find_first_of("/\\ ") != text.npos) {
      return "the secure domain name is given without http:// or https:// and without a "
             "directory (Ex. secure.example.com or www.example.com)";
    }
  } else if (platform::EqualsIgnoringCase(column, "SecCGIDir")) {
    if (text.size() < 2 || text.front() != '/' || text.back() != '/' ||
        text.find("://") != text.npos) {
      return "the CGI directory starts and ends with a forward slash (Ex. /cgi-bin/ or "
             "/scripts/)";
    }
  }
  return {};
}

}  // namespace

// PostedValues has already left out text that its column refuses. The erase then drops every value
// whose form text breaks the secure-address rules and names it in the notice. A dropped field
// keeps its stored value.
void SaveTulvarTab(cart::RequestContext& ctx) {
  engine::CBRecordset& client = ctx.session.ClientRS();
  RowValues values = PostedValues(ctx, client, TulvarFields());
  // The cart joins the secure domain and directory into the address of its secure program.
  std::erase_if(values, [&](const ColumnValue& cv) {
    // The raw form field is checked, not the converted value.
    const std::string why = SecureAddressRefusal(cv.column, ctx.FormField(cv.column));
    if (!why.empty()) NoteRefused(ctx, FieldLabel(cv.column), ctx.FormField(cv.column), why);
    return !why.empty();
  });
  StoreReviewed(ctx, client, values);
}
void SaveCustomizeTab(cart::RequestContext& ctx) { SaveClientFields(ctx, CustomizeFields()); }
void SaveCustomize2Tab(cart::RequestContext& ctx) { SaveClientFields(ctx, Customize2Fields()); }
void SaveOrdersTab(cart::RequestContext& ctx) { SaveClientFields(ctx, OrdersFields()); }

}  // namespace tvr::tabs
