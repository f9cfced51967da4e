// The sales page of one client (Action "LoadSales", from the order list's "Sales" button):
// takings per month over the last 24 months (or since the client's first order in them) as a
// bar chart drawn by the program (inline SVG, no script) beside a table of the same figures
// (month, orders, total, average order), the items sold most by quantity and by takings, and
// the share of orders still New. Field "SalesAction" = "Printable Sales" gives the same
// figures as a page of its own without the editor's frame, for printing.
//
// Every request proves the client password anew, like the order browser. The page only
// reads; it counts the client's live orders (admin/sales_figures.h, admin/sales_reader.h).
#ifndef TVR_ADMIN_SALES_PAGE_H_
#define TVR_ADMIN_SALES_PAGE_H_

#include <string>
#include <string_view>

#include "cart/request_context.h"

namespace tvr::admin {

// The Action of the sales page's forms.
inline constexpr std::string_view kSalesAction = "LoadSales";

// Action "LoadSales": the sales page of ctx.ClientCode.
void ShowSalesPage(cart::RequestContext& ctx);

// The form with the "Sales" button that leads to the page, for a page of the client's orders
// (only for requests that proved the client password).
std::string SalesButtonForm(cart::RequestContext& ctx);

}  // namespace tvr::admin

#endif  // TVR_ADMIN_SALES_PAGE_H_
