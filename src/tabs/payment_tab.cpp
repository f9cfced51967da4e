#include "tabs/payment_tab.h"

#include <array>

#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "settings/text.h"
#include "tabs/client_tabs.h"
#include "tabs/drawn_values.h"
#include "tabs/payment_setup.h"
#include "tabs/posted_fields.h"
#include "tabs/row_values.h"
#include "tabs/save_changes.h"
#include "tabs/tab_fields.h"
#include "tabs/widgets.h"

namespace tvr::tabs {

namespace {

using gateway::EscapeHtmlAttribute;
using gateway::SendLine;

constexpr std::array<std::string_view, 3> kItemTypes{"Text Box", "Check Box", "Drop Down List"};
constexpr std::array<std::string_view, 6> kCardChecks{"(None)",   "Mastercard", "Visa",
                                                      "Discover", "AMEX",       "Not Blank"};

std::string Label(std::string_view text) { return "<tr><td>" + Wrapped(text) + "</td><td>"; }

// A row of an editor: the caption, then the widget named by it.
std::string Row(std::string_view caption, std::string widget) {
  return Label(caption) + NamedBy(std::move(widget), caption) + "</td>";
}

std::string TextBox(std::string_view name, std::string_view size, std::string_view value) {
  return "<input type=text size=" + std::string(size) + " name=\"" + std::string(name) +
         "\" value=\"" + EscapeHtmlAttribute(value) + "\">";
}

std::string YesNo(std::string_view caption, std::string_view name, std::string_view value) {
  std::string html;
  for (std::string_view choice : {"Yes", "No"}) {
    html += NamedBy("<input type=radio name=\"" + std::string(name) + "\" value=\"" +
                        std::string(choice) + "\" " + CheckedIf(value, choice) + ">",
                    std::string(settings::TrimBlanks(caption)) + ": " + std::string(choice)) +
            Wrapped(choice) + " ";
  }
  return html;
}

std::string YesNoRow(std::string_view caption, std::string_view name, std::string_view value) {
  return Label(caption) + YesNo(caption, name, value) + "</td>";
}

// A list whose options are texts; `value` selects its option, an empty value the first one.
template <std::size_t N>
std::string List(std::string_view name, const std::array<std::string_view, N>& options,
                 std::string_view value) {
  std::string html = "<select name=\"" + std::string(name) + "\">";
  for (std::size_t i = 0; i < N; ++i) {
    const bool selected = value.empty() ? i == 0 : platform::EqualsIgnoringCase(value, options[i]);
    html += "<option " + std::string(selected ? "SELECTED " : "") + "value=\"" +
            std::string(options[i]) + "\">" + std::string(options[i]);
  }
  return html + "</select>";
}

std::string YesOrNo(std::string_view v) {
  return platform::EqualsIgnoringCase(v, "Yes") ? "Yes" : "No";
}
std::string YesNoOrNone(std::string_view v) {
  if (platform::EqualsIgnoringCase(v, "Yes")) return "Yes";
  return platform::EqualsIgnoringCase(v, "No") ? "No" : "";
}
// The option of a list a value selects: the one of that text (letter case ignored), else the
// first.
template <std::size_t N>
std::string ListOption(const std::array<std::string_view, N>& options, std::string_view v) {
  for (std::string_view o : options) {
    if (!v.empty() && platform::EqualsIgnoringCase(o, v)) return std::string(o);
  }
  return std::string(options[0]);
}

// A definition in the form the page script gives it back after loading it into the item
// editor (LoadAll3 composes the shown item and the "(All)" item again from the editor's
// fields): radios "Yes" or "No", the list fields as an option's text, the "(All)" item
// without the fields its editor lacks. A definition posted untouched and the stored one then
// compare equal, in a browser with script as without.
std::string NormalDefinition(const PaymentGroup& group, const PaymentItem& item,
                             std::string_view definition) {
  std::vector<std::string> d = SplitDefinition(definition, group.parts);
  std::vector<std::string> n;
  if (item.name == "All") {
    n = {"All",         YesNoOrNone(d[1]), "",    "", d[4], "", d[6], d[7], d[8],
         YesOrNo(d[9]), YesOrNo(d[10]),    d[11], ""};
    if (group.parts == 15) n.insert(n.end(), {"", ""});
  } else {
    const std::string name = d[0].empty() ? std::string(item.name) : d[0];
    n = {name,
         YesOrNo(d[1]),
         YesOrNo(d[2]),
         d[3],
         d[4],
         d[5],
         d[6],
         d[7],
         d[8],
         YesOrNo(d[9]),
         YesOrNo(d[10]),
         d[11],
         ListOption(kItemTypes, d[12])};
    if (group.parts == 15) {
      n.push_back(YesOrNo(d[13]));
      n.push_back(ListOption(kCardChecks, d[14]));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < n.size(); ++i) text += (i == 0 ? "" : "~") + n[i];
  return text;
}

const PaymentItem* FindItemByColumn(const PaymentGroup& group, std::string_view column) {
  for (const PaymentItem& item : group.items) {
    if (platform::EqualsIgnoringCase(group.Column(item), column)) return &item;
  }
  return nullptr;
}

void ShowSubTabBar(std::string_view current) {
  SendLine("<table border=1 cellspacing=2 cellpadding=2><tr>");
  for (const PaymentGroup& g : PaymentGroups()) {
    if (platform::EqualsIgnoringCase(g.tab_name, current)) {
      SendLine("<td align=center bgcolor=#dddddd>" +
               Wrapped("<b>" + std::string(g.tab_name) + "</b>") + "</td>");
    } else {
      SendLine("<td align=center><input type=submit name=\"PaymentTab\" value=\"" +
               std::string(g.tab_name) + "\" OnClick=\"SaveInfo()\"></td>");
    }
  }
  SendLine("<tr><td align=center bgcolor=#dddddd colspan=\"3\">");
}

void ShowAllEditor(const PaymentGroup& group, std::string_view definition) {
  const auto d = SplitDefinition(definition, group.parts);
  const std::string p = std::string(group.editor_prefix) + "All_";
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  SendLine(YesNoRow("Use All", p + "Show", d[1]));
  SendLine(Row("Font Size", TextBox(p + "FontSize", "20", d[6])));
  SendLine(Row("Font Face", TextBox(p + "FontFace", "20", d[7])));
  SendLine(Row("Font Color", TextBox(p + "FontColor", "20", d[8])));
  SendLine(YesNoRow("Bold", p + "Bold", d[9]));
  SendLine(YesNoRow("Italic", p + "Italic", d[10]));
  SendLine(Row(group.title_label, TextBox(p + "Text", "20", d[4])));
  SendLine(Row("Info Not Given", TextBox(p + "Default", "20", d[11])));
  SendLine("</table>");
}

void ShowGroupSettings(cart::RequestContext& ctx, const PaymentGroup& group) {
  engine::CBRecordset& client = ctx.session.ClientRS();
  if (group.column_prefix == "S_") {
    auto box = [&](std::string_view column, std::string_view label) {
      const bool on = !client.Eof() && client.Fields(column).Value.ToBoolean();
      NoteDrawn(ctx.review, column, on ? "Y" : "");
      return NamedBy("<input type=checkbox name=\"" + std::string(column) + "\" value=\"Yes\"" +
                         (on ? " CHECKED" : "") + ">",
                     label) +
             Wrapped(label);
    };
    SendLine(box("SeperShip", "Use Separate Shipping Address ") + "<br>");
    SendLine(box("SHIP2COL", "Show two columns on billing/shipping table ") + "<br>");
  } else if (group.column_prefix.empty()) {
    SendLine("<table border=0 cellspacing=1 cellpadding=1>");
    SendLine(Row("Info Not Given Text", FieldWidget(ctx.review, client, "NoInfoTxt", "20")));
    SendLine(Row("Payment Method Text", FieldWidget(ctx.review, client, "PayMethTxt", "20")));
    SendLine(Row("CC Invalid Text", FieldWidget(ctx.review, client, "CCInvalid", "20")));
    SendLine("</table>");
  }
}

void ShowItemEditor(const PaymentGroup& group, const PaymentItem& item,
                    std::string_view definition) {
  const auto d = SplitDefinition(definition, group.parts);
  const std::string p(group.editor_prefix);
  SendLine("<input type=hidden name=\"" + std::string(group.current_field) + "\" value=\"" +
           std::string(item.list_text) + "\">");
  SendLine("<table border=0 cellspacing=1 cellpadding=1>");
  SendLine(YesNoRow("Show", p + "Show", d[1]));
  SendLine(YesNoRow("Required", p + "Required", d[2]));
  SendLine(Row("Order", TextBox(p + "Order", "3", d[3])));
  SendLine(Row("Text", TextBox(p + "Text", "30", d[4])));
  SendLine(Row(" Width ", TextBox(p + "Width", "3", d[5])));
  SendLine(Row("Font Size", TextBox(p + "FontSize", "5", d[6])));
  SendLine(Row("Font Face", TextBox(p + "FontFace", "15", d[7])));
  SendLine(Row("Font Color", TextBox(p + "FontColor", "15", d[8])));
  SendLine(YesNoRow("Bold", p + "Bold", d[9]));
  SendLine(YesNoRow("Italic", p + "Italic", d[10]));
  SendLine(Row("Default", TextBox(p + "Default", "30", d[11])));
  SendLine(Row("Type", List(p + "Type", kItemTypes, d[12])));
  if (group.parts == 15) {
    SendLine(YesNoRow("Pay Method", p + "PaymentMethod", d[13]));
    SendLine(Row("CC Validation", List(p + "CCValidation", kCardChecks, d[14])));
  }
  SendLine("</table>");
}

}  // namespace

std::string_view PaymentResetQuestion() {
  return "Set Payment Values To Default replaces every item definition of all three groups, "
         "Billing Information, Shipping Information and Payment Information, with the default "
         "definitions, and the texts for an empty required field, the payment method and an "
         "invalid credit card number with their default texts. Changes not saved are lost too. "
         "Replace them?";
}

void ShowPaymentTab(cart::RequestContext& ctx) {
  const std::string current = CurrentPaymentTab(ctx);
  const PaymentGroup* group = FindPaymentGroup(current);
  engine::CBRecordset& payment = ctx.session.PaymentRS();

  SendLine("<input type=hidden name=\"TabToSave\" value=\"Payment\">");
  SendLine("<input type=hidden name=\"PaymentTabToSave\" value=\"" + EscapeHtmlAttribute(current) +
           "\">");
  ShowSubTabBar(current);
  if (group == nullptr) {
    SendLine(Wrapped("PaymentTab = " + gateway::EscapeHtmlText(current)));
    SendLine("</td></table>");
    return;
  }
  // Every definition of every group, one line each, written at once.
  std::string hidden;
  for (const PaymentGroup& g : PaymentGroups()) {
    for (const PaymentItem& item : g.items) {
      if (!hidden.empty()) hidden += "\r\n";
      const std::string stored = payment.Text(g.Column(item));
      hidden += "  <input type=hidden name=\"" + g.Column(item) + "\" value=\"" +
                EscapeHtmlAttribute(stored) + "\">";
      // Only the group on screen is stored by its save.
      if (&g == group) NoteDrawn(ctx.review, g.Column(item), NormalDefinition(g, item, stored));
    }
  }
  SendLine(hidden);

  // The item on screen: the one chosen in the list, else the group's first.
  std::string chosen = ctx.FormField(group->list_field);
  chosen = chosen.substr(0, chosen.find('^'));
  const PaymentItem* item = FindItemByColumn(*group, chosen);
  if (item == nullptr) {
    item = FindItemByColumn(*group,
                            std::string(group->column_prefix) + std::string(group->first_item));
  }

  SendLine("<table border=0 cellspacing=2 cellpadding=2><tr><td valign=top>");
  ShowAllEditor(*group, payment.Text(group->AllColumn()));
  ShowGroupSettings(ctx, *group);
  std::string list = "<select name=\"" + std::string(group->list_field) +
                     "\" multiple size=10 aria-label=\"" + std::string(group->tab_name) +
                     "\" OnChange=\"" + std::string(group->load_function) + "\">";
  SendLine(list);
  for (const PaymentItem& it : group->items) {
    SendLine("<option " + std::string(&it == item ? "SELECTED " : "") + "value=\"" +
             group->Column(it) + "\">" + std::string(it.list_text));
  }
  SendLine("</select><br>");
  SendLine("<input type=submit name=\"" + std::string(group->action_field) +
           "\" value=\"Save\" OnClick=\"LoadAll3()\">");
  SendLine("</td><td valign=top>");
  ShowItemEditor(*group, *item, payment.Text(group->Column(*item)));
  SendLine("</td></table>");
  if (group == &PaymentGroups()[0]) {
    // The script asks first and marks the post confirmed; without script the program asks.
    SendLine("<input type=hidden name=\"ConfirmReset\" value=\"\">");
    SendLine(
        "<input type=submit name=\"BillingAction\" value=\"Set Payment Values To Default\" "
        "OnClick=\"return ConfirmPaymentReset()\">");
  }
  SendLine("</td></table>");
}

namespace {

struct Refusal {
  std::string field;  // the item editor's field
  std::string typed;
  std::string why;  // empty when the definition is taken
};

// Why a definition the page script built cannot be stored: its order and width must be whole
// numbers of 0 or more, and its texts hold no control character and
// no character outside Windows-1252.
Refusal DefinitionRefusal(std::string_view definition) {
  if (std::string why = TextRefusal(definition, true); !why.empty()) {
    return {"Definition", std::string(definition), why};
  }
  const std::vector<std::string> parts = SplitDefinition(definition, 6);
  // (The empty text is 0, as in every number field; the "(All)" items leave both empty.)
  for (const auto& [field, text] : {std::pair{"Order", parts[3]}, std::pair{"Width", parts[5]}}) {
    const std::string_view number = settings::TrimBlanks(text);
    if (number.size() > 9 || number.find_first_not_of("0123456789") != number.npos) {
      return {field, text, "it takes a whole number of 0 or more"};
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> SavePaymentItems(cart::RequestContext& ctx, const PaymentGroup& group) {
  engine::CBRecordset& payment = ctx.session.PaymentRS();
  std::vector<std::string> refused;
  if (payment.Eof()) return refused;
  // Compared with the row as stored now, and written under the same lock.
  LockRow(payment);
  RowValues values;
  for (const PaymentItem& item : group.items) {
    const std::string column = group.Column(item);
    const std::string posted = ctx.FormField(column);
    const std::string stored = payment.Text(column);
    // Unchanged (in the form the page script gives a definition back), or not posted at all
    // (no page posts an empty definition): nothing to store.
    if (posted.empty()) continue;
    const std::string posted_form = NormalDefinition(group, item, posted);
    const std::string stored_form = NormalDefinition(group, item, stored);
    if (posted_form == stored_form) continue;
    // Changed only elsewhere since the page was drawn, or in both places: not stored here.
    const Verdict verdict = Review(ctx.review, column, posted_form, stored_form);
    if (verdict == Verdict::kConflict) {
      // Named with the texts as they are, not in the compared form.
      ctx.review.conflicts.back().stored = stored;
      ctx.review.conflicts.back().posted = posted;
    }
    if (verdict != Verdict::kStore) continue;
    const std::size_t width = static_cast<std::size_t>(payment.ColumnWidth(column));
    if (!DefinitionFits(group, item, posted) || posted.size() > width) {
      refused.emplace_back(item.list_text);
      continue;
    }
    if (const auto [field, typed, why] = DefinitionRefusal(posted); !why.empty()) {
      NoteRefused(ctx, std::string(item.list_text) + ", " + field, typed, why);
      continue;
    }
    values.push_back({column, engine::Value(posted)});
  }
  CheckRowValues(payment, values);
  AssignRowValues(ctx.review, payment, values);
  payment.Update();
  return refused;
}

void SavePaymentTab(cart::RequestContext& ctx) {
  if (PaymentResetRequested(ctx)) {
    // Only the confirmed reset replaces the definitions; the first post of the button (from a
    // browser without script) gets the question instead and stores nothing.
    if (PaymentResetConfirmed(ctx)) SetPaymentDefaults(ctx);
    return;
  }
  const PaymentGroup* group = FindPaymentGroup(ctx.FormField("PaymentTabToSave"));
  if (group == nullptr) return;
  engine::CBRecordset& client = ctx.session.ClientRS();
  RowValues values;
  if (group->column_prefix == "S_") values = PostedValues(ctx, client, ShippingInfoColumns());
  if (group->column_prefix.empty()) values = PostedValues(ctx, client, PaymentInfoColumns());
  CheckRowValues(client, values);
  const std::vector<std::string> refused = SavePaymentItems(ctx, *group);
  StoreReviewed(ctx, client, values);
  if (!refused.empty()) {
    std::string names;
    for (const std::string& r : refused) names += (names.empty() ? "" : ", ") + r;
    AddSaveNotice(ctx,
                  "Not stored, because a definition must have the fields of its group and no "
                  "\"~\" in its texts: " +
                      gateway::EscapeHtmlText(names) + ".");
  }
}

void SavePaymentOldTab(cart::RequestContext& ctx) {
  engine::CBRecordset& client = ctx.session.ClientRS();
  RowValues values = PostedValues(ctx, client, PaymentOldColumns());
  for (int i = 1; i <= 10; ++i) {
    const std::string column = std::to_string(i) + "other";
    const std::string text = ctx.FormField(column);
    if (text.empty()) continue;
    const std::string letter = platform::UpperCase(ctx.FormField(column + "type").substr(0, 1));
    std::string prefix;
    if (letter == "D" || letter == "R" || letter == "C" || letter == "T") {
      prefix = "-" + platform::LowerCase(letter);
    } else {
      prefix = text.find(';') != std::string::npos ? "-d" : "-t";
    }
    values.push_back({column, engine::Value(prefix + text)});
  }
  UpdateRow(ctx.review, client, values);
}

}  // namespace tvr::tabs
