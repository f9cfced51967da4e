// The rows the sales page counts: a client's live orders of some months, and the client's live
// item lines, read through the tags this program keeps on the order tables (cart_schema.h):
// table orders by client and date (kOrderDateTag), table orditems by client ("code"). Only
// the entries of the client (and of the months asked for) and then those rows are read, so
// what a read costs follows the client's orders of the period, not the orders the store keeps.
//
// Rows are found and read through cart::ClientRows (cart/order_rows.h), the one reading of "a
// live row of this client" and of the New mark. Each row is read again before it is counted: a
// row marked deleted, or given to another client or another date in place since its entry was
// written, is left out. When a tag cannot be used (a process that may only read, with a tag file
// missing or behind the table), the client's rows are found by reading the table instead; the
// figures are the same.
//
// Texts handed to a callback point into the row being read: they are valid only during the
// call. Throws the engine's failures (a damaged table or tag).
#ifndef TVR_ADMIN_SALES_READER_H_
#define TVR_ADMIN_SALES_READER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/query_translator.h"

namespace tvr::admin {

// A calendar month as one number: year * 12 + (month - 1).
int MonthNumber(int year, int month);

// An amount in cents from the text of a number column ("  12.50", "-3", "12.5"): rounded half
// away from zero to whole cents; nullopt for a blank or unreadable text.
std::optional<std::int64_t> CentsOf(std::string_view text);

// One live order of the client.
struct SoldOrder {
  int month = 0;  // MonthNumber of its date
  std::string_view order_no;
  std::optional<std::int64_t> total_cents;  // nullopt when the total is blank
  bool is_new = false;
};

// One live item line of the client.
struct SoldItemLine {
  std::string_view order_no;
  std::string_view part_no;
  std::string_view item;
  double quantity = 0;                      // 0 when blank
  std::optional<std::int64_t> price_cents;  // the unit price; nullopt when blank
};

// Calls `each` for every live order of `client_code` dated in the months `first_month` to
// `last_month` (MonthNumber), in record order. Orders without a date are not among them.
void ReadSoldOrders(engine::DBF& dbf, std::string_view client_code, int first_month, int last_month,
                    const std::function<void(const SoldOrder&)>& each);

// Calls `each` for every live item line of `client_code`, in record order.
void ReadSoldItemLines(engine::DBF& dbf, std::string_view client_code,
                       const std::function<void(const SoldItemLine&)>& each);

}  // namespace tvr::admin

#endif  // TVR_ADMIN_SALES_READER_H_
