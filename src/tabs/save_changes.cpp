#include "tabs/save_changes.h"

#include "cart/change_log.h"
#include "gateway/html_escape.h"
#include "platform/code_page.h"
#include "tabs/drawn_values.h"
#include "tabs/editor_tabs.h"
#include "tabs/row_values.h"

namespace tvr::tabs {

namespace {

bool Is(std::string_view a, std::string_view b) { return platform::EqualsIgnoringCase(a, b); }

// The client row's stored texts of the fields the post carries, before the save: the old values
// of the change line. Columns of other rows (grids, payment definitions, add-ons) are named in
// the change line without values.
using StoredTexts = std::vector<std::pair<std::string, std::string>>;

StoredTexts ClientTextsBefore(cart::RequestContext& ctx) {
  StoredTexts texts;
  engine::CBRecordset& client = ctx.session.ClientRS();
  if (client.Eof()) return texts;
  for (const gateway::FormPair& pair : ctx.request.form.Pairs()) {
    if (client.HasField(pair.Name)) texts.emplace_back(pair.Name, client.Text(pair.Name));
  }
  return texts;
}

std::vector<std::string> ChangesWithValues(cart::RequestContext& ctx, const StoredTexts& before,
                                           const std::vector<std::string>& columns) {
  std::vector<std::string> changes;
  for (const std::string& column : columns) {
    std::string change = column;
    for (const auto& [name, text] : before) {
      if (Is(name, column)) {
        change = cart::ColumnChange(column, text, ctx.session.ClientRS().Text(column));
        break;
      }
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace

void AddSaveNotice(cart::RequestContext& ctx, std::string_view html) {
  if (!ctx.SaveNotice.empty()) ctx.SaveNotice += "<br>";
  ctx.SaveNotice += html;
}

bool PaymentResetRequested(const cart::RequestContext& ctx) {
  return Is(ctx.FormField("BillingAction"), "Set Payment Values To Default");
}

bool PaymentResetConfirmed(const cart::RequestContext& ctx) {
  return Is(ctx.FormField("ConfirmReset"), "Yes");
}

SaveResult SaveChanges(cart::RequestContext& ctx, std::string_view tab_name) {
  ctx.SaveNotice.clear();
  ctx.SavedNotice.clear();
  SaveResult result;
  ClearRowsChanged(ctx.review);
  // ("Configuration" comes before any table is open, so nothing is touched before the tab is
  // known.)
  const EditorTab* tab = FindEditorTab(tab_name);
  if (tab == nullptr) return result;
  BeginReview(ctx);
  // (The Shipping and add-on tabs store rows of their own tables, whose column names the client
  // row may share: their changes are named without values.)
  const bool client_row =
      tab->name != "Configuration" && tab->name != "Shipping" && tab->name != "Tulvar+";
  const StoredTexts before = client_row ? ClientTextsBefore(ctx) : StoredTexts();
  tab->save(ctx);
  result.tab = std::string(tab->name);
  result.changed_columns = ChangedColumns(ctx.review);
  result.conflicts = Conflicts(ctx.review);
  // The settings file has its own word on the configuration page ("Configuration Saved").
  if (tab->name != "Configuration") {
    ctx.SavedNotice = RowsChanged(ctx.review)
                          ? std::string(tab->name) + " tab saved."
                          : "Nothing to save on the " + std::string(tab->name) + " tab.";
  }
  // The configuration page writes its own change line (the keys it changed).
  if (!result.changed_columns.empty() && tab->name != "Configuration") {
    cart::LogChange(
        ctx, ctx.ClientCode,
        cart::TabSavedChange(tab->name, ChangesWithValues(ctx, before, result.changed_columns)));
  }
  if (!result.conflicts.empty()) {
    std::string text =
        "Changed elsewhere since this page was drawn, so not stored from this page (the "
        "stored value is kept and shown):";
    for (const Conflict& c : result.conflicts) {
      text += "<br>" + gateway::EscapeHtmlText(c.field) + ": stored \"" +
              gateway::EscapeHtmlText(c.stored) + "\", this page \"" +
              gateway::EscapeHtmlText(c.posted) + "\"";
    }
    AddSaveNotice(ctx, text);
  }
  return result;
}

}  // namespace tvr::tabs
