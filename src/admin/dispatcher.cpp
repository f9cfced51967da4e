#include "admin/dispatcher.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "admin/add_client.h"
#include "admin/admin_password_pages.h"
#include "admin/client_list.h"
#include "admin/client_password_pages.h"
#include "admin/client_rows.h"
#include "admin/configuration_page.h"
#include "admin/delete_client.h"
#include "admin/editor_shell.h"
#include "admin/maintenance_pages.h"
#include "admin/page_frame.h"
#include "admin/page_text.h"
#include "admin/passwords.h"
#include "admin/payment_reset_page.h"
#include "admin/request_values.h"
#include "admin/sales_page.h"
#include "admin/ship_type_delete_page.h"
#include "cart/change_log.h"
#include "cart/request_context.h"
#include "cart/session.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "gateway/request_origin.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "plus/cart_reindex.h"
#include "settings/product.h"
#include "settings/settings.h"
#include "settings/text.h"
#include "tabs/configuration_tab.h"
#include "tabs/editor_tabs.h"
#include "tabs/page_font.h"
#include "tabs/payment_setup.h"
#include "tabs/save_changes.h"
#include "tabs/shipping_tab.h"

namespace tvr::admin {
namespace {

using Ctx = cart::RequestContext;
using gateway::SendLine;
using platform::EqualsIgnoringCase;

// ---------------------------------------------------------------------------------------------
// What the routes run.

// After an Action's step the request either ends (its page is written) or goes on with the
// path the Action table names.
enum class Then { kEnd, kContinue };

template <void (*Page)(Ctx&)>
Then EndWith(Ctx& ctx) {
  Page(ctx);
  return Then::kEnd;
}

Then GoOn(Ctx&) { return Then::kContinue; }

bool RequestIsPost(const Ctx& ctx) {
  return EqualsIgnoringCase(ctx.Cgi().CGI_RequestMethod, "POST");
}

// `time` as local time, "2026-12-12 14:05:09".
std::string LocalTimeText(std::time_t time) {
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&time, &local) != nullptr) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  }
  return text;
}

// Runs the reindex (at most one a minute); a failed run is logged and ends on the error page.
// Returns what the page says besides completion: "" after a run, else when the last run was.
std::string RunReindex(Ctx& ctx) {
  const plus::ReindexOutcome outcome = plus::ReindexCartDatabases(ctx.AdminDir);
  if (!outcome.failure.empty()) {
    cart::LogChange(ctx, {}, "reindex failed: " + outcome.failure);
    throw Failure(err::kPathFileAccess, "Reindex failed: " + outcome.failure);
  }
  if (outcome.ran) {
    cart::LogChange(ctx, {}, "tables reindexed");
    return {};
  }
  return "The cart databases were last reindexed at " + LocalTimeText(outcome.last_finished) +
         ", less than a minute ago, so they were not reindexed again.";
}

Then ReindexForConfiguration(Ctx& ctx) {
  const std::string last_run = RunReindex(ctx);
  ctx.StatusMessage = "-- Reindex Complete --";
  if (!last_run.empty()) ctx.StatusMessage += " " + last_run;
  return Then::kContinue;
}

Then CleanCartForConfiguration(Ctx& ctx) {
  if (!AdminPasswordProved(ctx)) {
    ShowAdminPasswordPrompt(ctx);
    return Then::kEnd;
  }
  RunCleanCart(ctx);
  return Then::kContinue;
}

// The configuration is stored only for a request that proves the admin password.
Then SaveConfiguration(Ctx& ctx) {
  if (!AdminPasswordProved(ctx)) {
    ShowAdminPasswordPrompt(ctx);
    return Then::kEnd;
  }
  ctx.StatusMessage = "Configuration Saved";
  const std::vector<std::string> changed = tabs::SaveChanges(ctx, "Configuration").changed_columns;
  if (!changed.empty())
    cart::LogChange(ctx, {}, "configuration keys changed: " + cart::NameList(changed));
  return Then::kContinue;
}

void ShowActivityLog(Ctx& ctx) { ShowLogFile(ctx, LogKind::kActivity); }
void ShowEmailLog(Ctx& ctx) { ShowLogFile(ctx, LogKind::kEmail); }

// "/Reindex" (the link of the error page's advice): a link only shows the button that posts it.
void ShowReindexPage(Ctx& ctx) {
  if (!RequestIsPost(ctx)) {
    ShowPageHeader(ctx);
    SendLine("<center><form method=post action=\"" + ScriptPathAttribute(ctx) + "/Reindex\">");
    SendLine(Wrapped("Rebuild the indexes of the cart databases now?<p>"));
    SendLine("<input type=submit value=\"Reindex Now\">");
    SendLine("</form></center>");
    ShowPageFooter(ctx);
    return;
  }
  const std::string last_run = RunReindex(ctx);
  ShowPageHeader(ctx);
  SendLine("<center>" + std::string(tabs::kFontOpen) + "Reindex Complete.<p>");
  if (!last_run.empty()) SendLine(last_run + "<p>");
  SendLine("Click here for the <a href=\"" + ScriptPathAttribute(ctx) +
           "\">Tulvar Web Administration</a>");
  SendLine(std::string(tabs::kFontClose) + "</center>");
  ShowPageFooter(ctx);
}

void ShowEditor(Ctx& ctx) { LoadTab(ctx, ctx.TabName); }

// "/SaveChanges": the tab was saved before the routes; the answer is a page with an empty
// body (the header alone, so the web server sees a complete answer rather than a failed
// program).
void WriteNothing(Ctx&) {
  SendLine(gateway::kHtmlContentType);
  SendLine("");
}

void RaiseInvalidCall(Ctx&) { throw Failure(err::kInvalidCall); }

void ShowNoRoute(Ctx& ctx) {
  ShowPageHeader(ctx);
  SendLine("didn't make the case statement ");
  ShowPageFooter(ctx);
}

// ---------------------------------------------------------------------------------------------
// The routes. Each row says whether the route stores something (the checks against links and
// other sites read it) and whether it is an administrator's (a single-client copy refuses
// those).

// Whether a route stores something: never, always, or when the form carries a field.
struct Writes {
  bool always = false;
  std::string_view when_field;  // not always: stores when this field is not empty
};
constexpr Writes kReads{};
constexpr Writes kStores{true, {}};
constexpr Writes StoresWith(std::string_view field) { return {false, field}; }

enum class Who { kAnyone, kAdmin };

struct ActionRoute {
  std::string_view action;
  Then (*run)(Ctx&);
  std::string_view next_path;  // the path a continuing request goes on with; "": unchanged
  Writes writes;
  Who who;
};

// Examined before the path; the first match wins; anything else goes on unchanged. "Save
// Password" (the editor and the add-client page) and "Test CyberCash" (after the database is
// open) go on to the pages that answer them.
constexpr ActionRoute kActionRoutes[] = {
    {"Choose Client", GoOn, "/ChooseClient", kReads, Who::kAnyone},
    {"Configuration", EndWith<ShowConfigurationPage>, "", kReads, Who::kAdmin},
    {"Reindex Cart Databases", ReindexForConfiguration, "/Configuration", kStores, Who::kAdmin},
    {"Run Clean Cart", CleanCartForConfiguration, "/Configuration", kStores, Who::kAdmin},
    {"Save Configuration", SaveConfiguration, "/Configuration", kStores, Who::kAdmin},
    {"Delete Client", EndWith<ShowDeleteClientPage>, "", kStores, Who::kAdmin},
    {"Change Admin Password", EndWith<ShowAdminPasswordForm>, "", kReads, Who::kAdmin},
    {"Change Client Password", EndWith<ShowClientPasswordForm>, "", kReads, Who::kAnyone},
    {"Setup Tulvar+", EndWith<ShowPlusSetup>, "", kReads, Who::kAdmin},
    {"Save Tulvar+ Setup", EndWith<SavePlusSetup>, "", kStores, Who::kAdmin},
    {"Show Log File", EndWith<ShowActivityLog>, "", kReads, Who::kAdmin},
    {"Show E-mail Log", EndWith<ShowEmailLog>, "", kReads, Who::kAdmin},
    // Opening an order takes its New mark away; deleting one names it too.
    {"LoadOrders", EndWith<ShowOrderBrowser>, "", StoresWith("OrderNo"), Who::kAnyone},
    {kSalesAction, EndWith<ShowSalesPage>, "", kReads, Who::kAnyone},
    {"Delete Orders Now", EndWith<DeleteOrdersNow>, "", kStores, Who::kAdmin},
    {"Save Password", GoOn, "", kStores, Who::kAnyone},
    {"Test CyberCash", GoOn, "", kStores, Who::kAnyone},
};

struct PathRoute {
  std::string_view path;
  void (*page)(Ctx&);
  Writes writes;
  Who who;
};

// The pages that need no database.
constexpr PathRoute kEarlyPathRoutes[] = {
    {"/Configuration", ShowConfigurationPage, kReads, Who::kAdmin},
    {"/Reindex", ShowReindexPage, kStores, Who::kAdmin},
};

// While table client has no rows; any other path shows the (empty) client list.
constexpr PathRoute kEmptyDatabaseRoutes[] = {
    {"/AddClient", ShowAddClientPage, StoresWith("Step"), Who::kAdmin},
    {"/SaveAdminPassword", SaveAdminPassword, kStores, Who::kAdmin},
};

// Before the current client's rows are read.
constexpr PathRoute kBeforeClientRoutes[] = {
    {"/SaveAdminPassword", SaveAdminPassword, kStores, Who::kAdmin},
};

// The final dispatch; any other path gets ShowNoRoute.
constexpr PathRoute kFinalPathRoutes[] = {
    {"/Configuration", ShowConfigurationPage, kReads, Who::kAdmin},
    {"/ChangeAdminPassword", ShowAdminPasswordForm, kReads, Who::kAdmin},
    {"/AddClient", ShowAddClientPage, StoresWith("Step"), Who::kAdmin},
    {"/ChooseClient", ShowClientList, kReads, Who::kAnyone},
    {"/SaveChanges", WriteNothing, kReads, Who::kAnyone},
    {"/SaveClientPassword", SaveClientPassword, kStores, Who::kAnyone},
    {"/LoadTab", ShowEditor, kReads, Who::kAnyone},
    {"/Error", RaiseInvalidCall, kReads, Who::kAnyone},
};

// ---------------------------------------------------------------------------------------------
// What the rows say of a request. Besides its routes, a request stores the tab named in
// "SaveTab" (every request that reaches the editor's step does); "SaveTab" "Configuration" is
// the administrator's.

bool Stores(const Writes& writes, const Ctx& ctx) {
  return writes.always || (!writes.when_field.empty() && !ctx.FormField(writes.when_field).empty());
}

// Calls `visit` with the writes and audience of every row the request's Action or path names.
template <typename Visit>
void ForEachRoute(const Ctx& ctx, std::string_view path, Visit visit) {
  for (const ActionRoute& route : kActionRoutes) {
    if (EqualsIgnoringCase(route.action, ctx.Action)) visit(route.writes, route.who);
  }
  for (std::span<const PathRoute> table : {std::span<const PathRoute>(kEarlyPathRoutes),
                                           std::span<const PathRoute>(kEmptyDatabaseRoutes),
                                           std::span<const PathRoute>(kBeforeClientRoutes),
                                           std::span<const PathRoute>(kFinalPathRoutes)}) {
    for (const PathRoute& route : table) {
      if (EqualsIgnoringCase(route.path, path)) visit(route.writes, route.who);
    }
  }
}

bool ChangesSomething(const Ctx& ctx, std::string_view path) {
  bool stores = !ctx.FormField("SaveTab").empty();
  ForEachRoute(ctx, path,
               [&](const Writes& writes, Who) { stores = stores || Stores(writes, ctx); });
  return stores;
}

bool ForAdministrator(const Ctx& ctx, std::string_view path) {
  bool admin = EqualsIgnoringCase(ctx.FormField("SaveTab"), "Configuration");
  ForEachRoute(ctx, path, [&](const Writes&, Who who) { admin = admin || who == Who::kAdmin; });
  return admin;
}

void ShowRefusal(Ctx& ctx, const std::string& why) {
  ShowPageHeader(ctx);
  SendLine("<center>");
  SendWrappedTwoLines("<b>Request Refused</b><p>" + why + "<br>",
                      "Please use the pages of this administration program itself.");
  SendLine("</center>");
  ShowPageFooter(ctx);
}

void ShowControlCharacterRefusal(Ctx& ctx, const std::string& field) {
  ShowRefusal(ctx, "The field \"" + gateway::EscapeHtmlText(field) +
                       "\" holds a control character, which no client code or order number "
                       "holds, so nothing was done.");
}

// Why a write of this request would not be taken, or nullopt when it came as a post of this
// program's own pages: it came as a link or typed address (any method but POST), from a page
// of another site, or to a host name that setting "AllowedHosts" does not list.
std::optional<std::string> ForeignRequest(const Ctx& ctx) {
  if (!RequestIsPost(ctx)) {
    return "Changes are only taken from the forms of this program, not from a link or an "
           "address typed in, so nothing was changed.";
  }
  const std::string allowed = settings::GetSetting(settings::kSectionMain, "AllowedHosts");
  if (const std::optional<std::string> host =
          gateway::DisallowedHostOfRequest(ctx.request, allowed)) {
    return "This request was sent to the host name \"" + gateway::EscapeHtmlText(*host) +
           "\", which this program does not take changes for, so nothing was changed.";
  }
  if (const std::optional<std::string> other = gateway::OtherSiteOfRequest(ctx.request)) {
    return "This form was sent from a page of another site (" + gateway::EscapeHtmlText(*other) +
           "), so nothing was changed.";
  }
  return std::nullopt;
}

// Refuses a request that would store something and is foreign (ForeignRequest). The link of
// the error page's advice to "/Reindex" is let through: that page offers the button that posts.
// Returns true when it wrote the refusal.
bool RefusedAsForeign(Ctx& ctx, std::string_view path) {
  const std::optional<std::string> foreign = ForeignRequest(ctx);
  ctx.PostedHere = !foreign;
  if (!foreign || !ChangesSomething(ctx, path)) return false;
  if (!RequestIsPost(ctx) && EqualsIgnoringCase(path, "/Reindex") && ctx.Action.empty() &&
      ctx.FormField("SaveTab").empty()) {
    return false;
  }
  ShowRefusal(ctx, *foreign);
  return true;
}

// A single-client copy serves its own client's pages alone.
bool RefusedForSingleClient(Ctx& ctx, std::string_view path) {
  if (ctx.FixedClient.empty()) return false;
  const bool other_client =
      !ctx.ClientCode.empty() && !EqualsIgnoringCase(ctx.ClientCode, ctx.FixedClient);
  if (!other_client && !ForAdministrator(ctx, path)) return false;
  ShowRefusal(ctx, "This copy of the administration program serves client " +
                       gateway::EscapeHtmlText(ctx.FixedClient) + " alone" +
                       (other_client ? "" : ", not the administrator's pages") +
                       ", so nothing was shown or changed.");
  return true;
}

const PathRoute* FindPath(std::span<const PathRoute> routes, std::string_view path) {
  for (const PathRoute& route : routes) {
    if (EqualsIgnoringCase(route.path, path)) return &route;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The steps.

// The payment tab's buttons are named after their group, whatever their caption.
void ApplyPaymentButtons(Ctx& ctx) {
  for (const char* field : {"BillingAction", "ShippingAction", "PaymentAction"}) {
    if (!ctx.FormField(field).empty()) {
      ctx.Action = "Save Payment Tab";
      return;
    }
  }
}

// Whether table client holds no row: the first row answers it, without counting them all.
bool ClientTableEmpty(Ctx& ctx) {
  engine::CBRecordset& clients = ctx.session.ClientRS();
  clients.MoveFirst();
  return clients.Eof();
}

void UpgradeFromEarlierVersion(Ctx& ctx) {
  const std::string version = settings::GetSetting(settings::kSectionMain, "CurrentVersion");
  if (EqualsIgnoringCase(version, settings::kProductTitle) ||
      platform::ContainsIgnoringCase(version, "2.5")) {
    return;
  }
  ctx.Trace("Getting ready to convert payment tab <Br>");
  tabs::ConvertPaymentTab(ctx);
}

// A client without its payment row gets one, with the payment defaults, from a post of this
// program's pages that proves the client's password; a request that does not may store
// nothing.
void EnsurePaymentRow(Ctx& ctx) {
  if (!ctx.session.PaymentRS().Eof()) return;
  if (ctx.ClientCode.empty() || !ctx.PostedHere || !ClientPasswordProved(ctx)) return;
  AppendPaymentRow(ctx.session.Database(), ctx.ClientCode);
  ctx.session.ReopenPaymentAndPlusRecordsets(ctx.ClientCode);
  tabs::SetPaymentDefaults(ctx);
}

// The submitted tab is stored only when the request proves the password it needs; otherwise
// the page for a wrong password is written and the request ends.
bool SaveSubmittedTab(Ctx& ctx) {
  ctx.SaveTab = ctx.FormField("SaveTab");
  if (ctx.SaveTab.empty()) return true;
  // Only a tab an editor page draws (or the configuration page) can have sent its fields: any
  // other name stores nothing, and the editor starts again at the General tab.
  if (!EqualsIgnoringCase(ctx.SaveTab, "Configuration") && !tabs::FindDrawnTab(ctx.SaveTab)) {
    ctx.SaveTab.clear();
    ctx.TabName = "General";
    return true;
  }
  if (EqualsIgnoringCase(ctx.SaveTab, "Configuration")) {
    if (!AdminPasswordProved(ctx)) {
      ShowAdminPasswordPrompt(ctx);
      return false;
    }
  } else if (!ClientPasswordProved(ctx)) {
    ShowInvalidClientPassword(ctx);
    return false;
  }
  // The payment reset replaces every definition: without the confirmation of the page script
  // (or of the question page itself) the question is the answer, and nothing is stored.
  if (EqualsIgnoringCase(ctx.SaveTab, "Payment") && tabs::PaymentResetRequested(ctx) &&
      !tabs::PaymentResetConfirmed(ctx)) {
    ShowPaymentResetQuestion(ctx);
    return false;
  }
  // Deleting a shipping type takes its whole grid: likewise asked first.
  if (EqualsIgnoringCase(ctx.SaveTab, "Shipping") && tabs::ShipTypeDeleteRequested(ctx) &&
      !tabs::ShipTypeDeleteConfirmed(ctx)) {
    ShowShipTypeDeleteQuestion(ctx);
    return false;
  }
  tabs::SaveChanges(ctx, ctx.SaveTab);
  return true;
}

void ChooseTab(Ctx& ctx) {
  if (EqualsIgnoringCase(ctx.Action, "Save " + ctx.SaveTab + " Tab")) {
    ctx.TabName = ctx.SaveTab;
    if (EqualsIgnoringCase(ctx.TabName, "Tulvar+")) {
      ctx.PlusTabToSave = ctx.FormField("PlusTabToSave");
    }
  } else if (!ctx.FormField("PlusTab").empty()) {
    ctx.TabName = "Tulvar+";
  } else if (!ctx.FormField("PaymentTab").empty()) {
    ctx.TabName = "Payment";
  }
}

void Dispatch(Ctx& ctx) {
  std::string& path = ctx.Cgi().CGI_PathInfo;
  PrepareRequest(ctx);
  if (const std::string field = KeyFieldWithControlCharacter(ctx); !field.empty()) {
    return ShowControlCharacterRefusal(ctx, field);
  }

  // A link, a form of another site or a foreign host name stores nothing, whatever password it
  // carries.
  if (RefusedAsForeign(ctx, path)) return;
  if (RefusedForSingleClient(ctx, path)) return;

  // Before the database is opened.
  if (EqualsIgnoringCase(path, "/Version")) return ShowVersionPage(ctx);
  ApplyPaymentButtons(ctx);
  for (const ActionRoute& route : kActionRoutes) {
    if (!EqualsIgnoringCase(route.action, ctx.Action)) continue;
    if (route.run(ctx) == Then::kEnd) return;
    if (!route.next_path.empty()) path = std::string(route.next_path);
    break;
  }
  if (const PathRoute* route = FindPath(kEarlyPathRoutes, path)) return route->page(ctx);

  // The standing recordsets over the whole tables.
  ctx.session.OpenStandingRecordsets(ctx.AdminDir);
  if (ClientTableEmpty(ctx)) {
    const PathRoute* route = FindPath(kEmptyDatabaseRoutes, path);
    return route ? route->page(ctx) : ShowClientList(ctx);
  }
  if (path.empty()) path = "/ChooseClient";
  if (const PathRoute* route = FindPath(kBeforeClientRoutes, path)) return route->page(ctx);
  if (EqualsIgnoringCase(ctx.Action, "Test CyberCash")) {
    if (!ClientPasswordProved(ctx)) return ShowInvalidClientPassword(ctx);
    tabs::SaveChanges(ctx, "Tulvar+");
    return ShowCyberCashTest(ctx);
  }

  // The current client's rows.
  ctx.Trace("Getting ready to run some queries<br>");
  UpgradeFromEarlierVersion(ctx);
  ctx.session.ReopenClientRecordset(ctx.ClientCode);
  if (!ctx.ClientCode.empty() && ctx.session.ClientRS().Eof()) {
    ctx.ClientNotFound = true;
    return ShowClientList(ctx);
  }
  ctx.session.ReopenPaymentAndPlusRecordsets(ctx.ClientCode);
  EnsurePaymentRow(ctx);

  // The tab: the one that was on screen is stored first, then the one to draw is chosen.
  ctx.TabName = std::string(settings::TrimBlanks(ctx.FormField("TabName")));
  if (ctx.TabName.empty()) ctx.TabName = "General";
  if (!SaveSubmittedTab(ctx)) return;
  ChooseTab(ctx);

  const PathRoute* route = FindPath(kFinalPathRoutes, path);
  route ? route->page(ctx) : ShowNoRoute(ctx);
  ctx.session.CloseStandingRecordsets();
}

}  // namespace

void CGI_Main(gateway::RequestState& state) {
  cart::DatabaseSession session(state.trace);  // the engine starts first
  // The settings were loaded with the request's variables (gateway/request.h) and the run's
  // copy follows this process's own writes (the request's recording): loading them again would
  // only read the file again.
  cart::RequestContext ctx(session, state);
  Dispatch(ctx);
}

}  // namespace tvr::admin
