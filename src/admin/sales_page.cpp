/*
 * Builds a client's sales page. ShowSalesPage proves the client password, then CountSales feeds
 * the reader's orders, and after them its item lines, into a SalesTally over the window ending
 * with the current month. The figures go out either inside the administration frame with its
 * buttons or, when the "SalesAction" field names the printable button, as a page of their own;
 * SendFigures writes the same text, tables and SVG charts into both. Each chart scales its bars to
 * the largest month or item.
 */
#include "admin/sales_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "admin/maintenance_support.h"
#include "admin/page_frame.h"
#include "admin/passwords.h"
#include "admin/sales_figures.h"
#include "admin/sales_reader.h"
#include "engine/value.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "settings/text.h"

namespace tvr::admin {
namespace {

using gateway::EscapeHtmlAttribute;
using gateway::EscapeHtmlText;
using gateway::SendLine;

// Both the value of the printable button and the text ShowSalesPage compares the field with, so
// the two cannot drift apart.
constexpr std::string_view kPrintableSales = "Printable Sales";

// The current month by the local clock.
int CurrentMonth() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  // If the local time cannot be had, January 1970 stands as the current month.
  if (!localtime_r(&now, &local)) return MonthNumber(1970, 1);
  return MonthNumber(local.tm_year + 1900, local.tm_mon + 1);
}

// The client's figures of the window that ends with the current month.
SalesFigures CountSales(cart::RequestContext& ctx) {
  const int last = CurrentMonth();
  const int first = last - (kSalesMonths - 1);
  engine::DBF& dbf = ctx.session.Database();
  SalesTally tally(first, last);
  // Orders are read before item lines, as SalesTally needs; the reader gets the window's bounds,
  // and the tally also drops any order outside them.
  ReadSoldOrders(dbf, ctx.ClientCode, first, last,
                 [&](const SoldOrder& order) { tally.AddOrder(order); });
  ReadSoldItemLines(dbf, ctx.ClientCode,
                    [&](const SoldItemLine& line) { tally.AddItemLine(line); });
  return tally.Finish();
}

std::string Count(long n, std::string_view one, std::string_view many) {
  // Only 1 takes the singular: 0 gives "0 orders".
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The average of `orders` orders worth `cents` together, to the cent (half away from zero).
std::int64_t AverageCents(std::int64_t cents, long orders) {
  if (orders <= 0) return 0;
  // The division truncates toward zero, and the rest keeps the sign of cents.
  const std::int64_t whole = cents / orders, rest = cents % orders;
  // A rest of half an order or more rounds away from zero: 1001 cents over 2 orders gives 500 with
  // rest 1, and 2 >= 2 makes it 501; -1001 gives -501.
  if (2 * (rest < 0 ? -rest : rest) >= orders) return whole + (cents < 0 ? -1 : 1);
  return whole;
}

std::string PeriodText(const SalesFigures& figures) {
  // Needs at least one month; SendFigures returns before any caller reaches this when months is
  // empty.
  const int first = figures.months.front().month, last = figures.months.back().month;
  return first == last ? MonthText(first) : MonthText(first) + " to " + MonthText(last);
}

// The share of orders still New, as "3 of 40 orders (7.5%)".
std::string NewShareText(const SalesFigures& figures) {
  char percent[32];
  // With no orders the share is 0.0 instead of a division by zero; 3 new of 40 prints "7.5%".
  std::snprintf(percent, sizeof percent, "%.1f%%",
                figures.orders > 0 ? 100.0 * static_cast<double>(figures.new_orders) /
                                         static_cast<double>(figures.orders)
                                   : 0.0);
  return std::to_string(figures.new_orders) + " of " + Count(figures.orders, "order", "orders") +
         " (" + percent + ")";
}

// A round top for an axis that must reach `most` (cents, > 0): 1, 2, 2.5 or 5 times a power
// of ten, times the number of steps.
std::int64_t AxisStep(std::int64_t most, int steps) {
  std::int64_t power = 1;
  while (power <= most / 10 / steps) power *= 10;
  for (;;) {
    for (std::int64_t times2 : {2, 4, 5, 10, 20}) {  // halves: 1, 2, 2.5, 5, 10
      const std::int64_t step = power * times2 / 2;
      // The first step whose steps reach most wins, and if none does the next power is tried. For
      // most 123456 and 4 steps, power ends at 10000; 10000, 20000 and 25000 fall short, and 50000
      // times 4 is 200000, which reaches it. At power 1 the 2.5 case divides down to 2.
      if (step > 0 && step * steps >= most) return step;
    }
    power *= 10;
  }
}

// An axis label: whole amounts without their cents.
std::string AxisText(std::int64_t cents) {
  // 50000 cents prints "500", and 250 prints "2.50".
  return cents % 100 == 0 ? std::to_string(cents / 100) : CentsText(cents);
}

// The bar chart of the takings per month: one bar per month, its height the month's total,
// with the orders and total in the bar's title; the month under each bar, the year under the
// first bar and under each January.
std::vector<std::string> MonthChart(const SalesFigures& figures) {
  // kLeft leaves room for the axis labels, each month takes a 28-pixel slot with its 20-pixel bar
  // centred in it, and kBelow holds the month and year lines under the plot.
  constexpr int kLeft = 70, kSlot = 28, kBar = 20, kTop = 14, kPlot = 160, kBelow = 34;
  constexpr int kSteps = 4;
  const int n = static_cast<int>(figures.months.size());
  const int width = kLeft + n * kSlot + 10, height = kTop + kPlot + kBelow;
  // Starting at 1 keeps the scale positive when no month took more than nothing, as AxisStep
  // needs.
  std::int64_t most = 1;
  for (const MonthSales& month : figures.months) most = std::max(most, month.total_cents);
  const std::int64_t step = AxisStep(most, kSteps), top = step * kSteps;
  const std::string title = "Takings per month, " + PeriodText(figures);
  std::vector<std::string> svg;
  svg.push_back("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" +
                std::to_string(width) + "\" height=\"" + std::to_string(height) +
                "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                "\" role=\"img\" aria-label=\"" + EscapeHtmlAttribute(title) +
                "\" font-family=\"Arial,Helvetica,sans-serif\" font-size=\"11\">");
  svg.push_back("<title>" + EscapeHtmlText(title) + "</title>");
  for (int i = 0; i <= kSteps; ++i) {
    // i = 0 is the baseline at the bottom of the plot, drawn black; i = kSteps is the top line at
    // kTop.
    const int y = kTop + kPlot - kPlot * i / kSteps;
    svg.push_back("<line x1=\"" + std::to_string(kLeft - 4) + "\" y1=\"" + std::to_string(y) +
                  "\" x2=\"" + std::to_string(width - 6) + "\" y2=\"" + std::to_string(y) +
                  "\" stroke=\"" + (i == 0 ? "#000000" : "#cccccc") + "\"/>");
    svg.push_back("<text x=\"" + std::to_string(kLeft - 8) + "\" y=\"" + std::to_string(y + 4) +
                  "\" text-anchor=\"end\">" + EscapeHtmlText(AxisText(step * i)) + "</text>");
  }
  for (int i = 0; i < n; ++i) {
    const MonthSales& month = figures.months[static_cast<std::size_t>(i)];
    // A negative total draws as an empty bar, while its title still shows the amount.
    const std::int64_t shown = std::max<std::int64_t>(0, month.total_cents);
    // Rounded to the nearest pixel: a month at half the axis top gets 80 of the 160 pixels.
    const int bar = static_cast<int>((shown * kPlot + top / 2) / top);
    const int x = kLeft + i * kSlot + (kSlot - kBar) / 2;
    const std::string label = MonthText(month.month) + ": " +
                              Count(month.orders, "order", "orders") + ", " +
                              CentsText(month.total_cents);
    svg.push_back("<rect x=\"" + std::to_string(x) + "\" y=\"" +
                  std::to_string(kTop + kPlot - bar) + "\" width=\"" + std::to_string(kBar) +
                  "\" height=\"" + std::to_string(bar) + "\" fill=\"#336699\"><title>" +
                  EscapeHtmlText(label) + "</title></rect>");
    const int middle = x + kBar / 2;
    const std::string name = MonthText(month.month);
    svg.push_back("<text x=\"" + std::to_string(middle) + "\" y=\"" +
                  std::to_string(kTop + kPlot + 14) + "\" text-anchor=\"middle\">" +
                  EscapeHtmlText(name.substr(0, 3)) + "</text>");
    // month % 12 == 0 is January by MonthText's reckoning; substr(4) skips the name and its space
    // to reach the year.
    if (i == 0 || month.month % 12 == 0) {
      svg.push_back("<text x=\"" + std::to_string(middle) + "\" y=\"" +
                    std::to_string(kTop + kPlot + 28) + "\" text-anchor=\"middle\">" +
                    EscapeHtmlText(name.substr(4)) + "</text>");
    }
  }
  svg.push_back("</svg>");
  return svg;
}

// The bar chart of the items with the most takings: one bar per item, the item's name beside
// it (cut to fit), its takings after it.
std::vector<std::string> ItemChart(const std::vector<ItemSales>& items) {
  constexpr int kNames = 190, kLength = 260, kRow = 22, kLongestName = 30;
  const int width = kNames + kLength + 80, height = kRow * static_cast<int>(items.size()) + 8;
  // Starting at 1 keeps the divisor positive when no item took more than nothing.
  std::int64_t most = 1;
  for (const ItemSales& item : items) most = std::max(most, item.takings_cents);
  std::vector<std::string> svg;
  svg.push_back("<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" +
                std::to_string(width) + "\" height=\"" + std::to_string(height) +
                "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                "\" role=\"img\" aria-label=\"Items with the most takings\" "
                "font-family=\"Arial,Helvetica,sans-serif\" font-size=\"11\">");
  svg.push_back("<title>Items with the most takings</title>");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemSales& item = items[i];
    const int y = 4 + kRow * static_cast<int>(i);
    const std::int64_t shown = std::max<std::int64_t>(0, item.takings_cents);
    // Scaled to the largest takings, so the item with the most takings gets a bar of the full 260
    // pixels.
    const int bar = static_cast<int>((shown * kLength + most / 2) / most);
    // An item without a name shows its part number instead.
    std::string name = item.item.empty() ? item.part_no : item.item;
    // A name over 30 characters keeps 27 and gets "...", 30 in all; the bar's title keeps the
    // whole name.
    if (name.size() > kLongestName) name = name.substr(0, kLongestName - 3) + "...";
    svg.push_back("<text x=\"" + std::to_string(kNames - 6) + "\" y=\"" + std::to_string(y + 14) +
                  "\" text-anchor=\"end\">" + EscapeHtmlText(name) + "</text>");
    svg.push_back(
        "<rect x=\"" + std::to_string(kNames) + "\" y=\"" + std::to_string(y + 2) + "\" width=\"" +
        std::to_string(bar) + "\" height=\"" + std::to_string(kRow - 6) +
        "\" fill=\"#669933\"><title>" +
        EscapeHtmlText(item.item + " (" + item.part_no + "): " + CentsText(item.takings_cents)) +
        "</title></rect>");
    svg.push_back("<text x=\"" + std::to_string(kNames + bar + 6) + "\" y=\"" +
                  std::to_string(y + 14) + "\">" + EscapeHtmlText(CentsText(item.takings_cents)) +
                  "</text>");
  }
  svg.push_back("</svg>");
  return svg;
}

std::string Cell(std::string_view text, bool right = false) {
  // The trailing &nbsp; keeps an empty value from leaving the cell blank.
  return std::string(right ? "<td align=right>" : "<td>") + Wrapped(EscapeHtmlText(text)) +
         "&nbsp;</td>";
}

std::string HeadCell(std::string_view text) {
  // Unlike Cell, the text goes out as given; the callers here pass fixed headings.
  return "<th scope=col>" + Wrapped(std::string(text)) + "</th>";
}

void SendMonthTable(const SalesFigures& figures) {
  SendLine("<table class=\"figures\" border=1 cellspacing=0 cellpadding=3>");
  SendLine("<caption>" + Wrapped("<b>Takings per month</b>") + "</caption>");
  SendLine("<tr>" + HeadCell("Month") + HeadCell("Orders") + HeadCell("Total") +
           HeadCell("Average Order") + "</tr>");
  for (const MonthSales& month : figures.months) {
    SendLine("<tr><th scope=row align=left>" + Wrapped(EscapeHtmlText(MonthText(month.month))) +
             "</th>" + Cell(std::to_string(month.orders), true) +
             Cell(CentsText(month.total_cents), true) +
             Cell(month.orders > 0 ? CentsText(AverageCents(month.total_cents, month.orders)) : "",
                  true) +
             "</tr>");
  }
  SendLine("<tr><th scope=row align=left>" + Wrapped("All months") + "</th>" +
           Cell(std::to_string(figures.orders), true) + Cell(CentsText(figures.total_cents), true) +
           Cell(CentsText(AverageCents(figures.total_cents, figures.orders)), true) + "</tr>");
  SendLine("</table>");
}

void SendItemTable(std::string_view caption, const std::vector<ItemSales>& items) {
  SendLine("<table class=\"figures\" border=1 cellspacing=0 cellpadding=3>");
  SendLine("<caption>" + Wrapped("<b>" + std::string(caption) + "</b>") + "</caption>");
  SendLine("<tr>" + HeadCell("Part No") + HeadCell("Item") + HeadCell("Quantity") +
           HeadCell("Takings") + "</tr>");
  for (const ItemSales& item : items) {
    SendLine("<tr>" + Cell(item.part_no) + Cell(item.item) +
             Cell(engine::FormatNumber(item.quantity), true) +
             Cell(CentsText(item.takings_cents), true) + "</tr>");
  }
  SendLine("</table>");
}

// The figures themselves, the same in the framed page and the printable one.
void SendFigures(const SalesFigures& figures) {
  if (figures.months.empty()) {
    SendLine("<p>" + Wrapped("There are no orders for this client in the last " +
                             std::to_string(kSalesMonths) + " months."));
    return;
  }
  SendLine("<p>" + Wrapped(EscapeHtmlText(PeriodText(figures)) + ": " +
                           Count(figures.orders, "order", "orders") + ", " +
                           CentsText(figures.total_cents) +
                           " taken. Orders still New: " + NewShareText(figures) + "."));
  SendLine("<table class=\"layout\" border=0 cellspacing=0 cellpadding=6><tr><td valign=top>");
  for (const std::string& line : MonthChart(figures)) SendLine(line);
  SendLine("</td><td valign=top>");
  SendMonthTable(figures);
  SendLine("</td></tr></table>");
  // Both top lists have the same length, empty exactly when no item line matched a counted order.
  if (figures.top_by_quantity.empty()) {
    SendLine("<p>" + Wrapped("No item lines were stored for these orders."));
    return;
  }
  SendLine("<table class=\"layout\" border=0 cellspacing=0 cellpadding=6><tr><td valign=top>");
  SendItemTable("Items sold most, by quantity", figures.top_by_quantity);
  SendLine("</td><td valign=top>");
  SendItemTable("Items sold most, by takings", figures.top_by_takings);
  SendLine("</td></tr></table>");
  for (const std::string& line : ItemChart(figures.top_by_takings)) SendLine(line);
}

void SendFramedPage(cart::RequestContext& ctx, const SalesFigures& figures) {
  ShowPageHeader(ctx);
  SendLine("<center><font color=#000080>" +
           Wrapped("<b>Sales Of Client: " + EscapeHtmlText(ctx.ClientCode) + "</b>") + "</font>");
  SendFigures(figures);
  SendLine("<p><table border=0 cellspacing=2 cellpadding=2><tr>");
  if (!figures.months.empty()) {
    // Shown only when there are figures to print; formtarget opens the printable page in a new
    // window or tab.
    SendLine("<td>" + ClientFormStart(ctx, {}, kSalesAction) +
             "<input type=submit name=\"SalesAction\" value=\"" + std::string(kPrintableSales) +
             "\" formtarget=\"_blank\"></form></td>");
  }
  // The other two forms lead back to the order list and to the General tab of the client editor.
  SendLine("<td>" + ClientFormStart(ctx, {}, "LoadOrders") +
           "<input type=submit value=\"Back To Order List\"></form></td>");
  SendLine("<td>" + ClientFormStart(ctx, "/LoadTab", {}) + HiddenField("TabName", "General") +
           "<input type=submit value=\"Back To Client Editor\"></form></td>");
  SendLine("</tr></table></center>");
  ShowPageFooter(ctx);
}

// A page of its own, without the editor's frame or buttons, like the packing slip: black on
// white, the charts' colours kept when printed.
void SendPrintablePage(cart::RequestContext& ctx, const SalesFigures& figures) {
  // Escaped once and used for both the page title and the heading.
  const std::string client = EscapeHtmlText(ctx.ClientCode);
  gateway::SendPlainHeader("Sales " + client);
  SendLine(
      "<style>body { color: #000000; background: #ffffff; } "
      "svg.chart { -webkit-print-color-adjust: exact; print-color-adjust: exact; } "
      "table.figures, svg.chart { page-break-inside: avoid; break-inside: avoid; } "
      "@media print { body { margin: 0; } }</style>");
  SendLine("<b>Sales Of Client: " + client + "</b>");
  SendFigures(figures);
  gateway::SendPlainFooter();
}

}  // namespace

void ShowSalesPage(cart::RequestContext& ctx) {
  // The databases are opened before the password check, which may read the client table.
  ctx.session.OpenDatabases(ctx.AdminDir);
  if (!ClientPasswordProved(ctx)) {
    ShowInvalidClientPassword(ctx);
    return;
  }
  const SalesFigures figures = CountSales(ctx);
  // Trimmed and compared without letter case against kPrintableSales; any other value, or none,
  // gives the framed page.
  if (platform::EqualsIgnoringCase(settings::TrimBlanks(ctx.FormField("SalesAction")),
                                   kPrintableSales)) {
    SendPrintablePage(ctx, figures);
  } else {
    SendFramedPage(ctx, figures);
  }
}

std::string SalesButtonForm(cart::RequestContext& ctx) {
  // One form with a single Sales button, posting kSalesAction through ClientFormStart just as the
  // page's own printable button does.
  return ClientFormStart(ctx, {}, kSalesAction) + "<input type=submit value=\"Sales\"></form>";
}

}  // namespace tvr::admin
