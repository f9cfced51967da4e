// The figures of the sales page, counted from the rows the sales reader hands over
// (admin/sales_reader.h): orders and takings per month, the share of orders still New, and
// the items sold most, by quantity and by takings, from the item lines of those orders.
//
// Amounts are whole cents as stored (two decimals), summed exactly. An order whose total is
// blank counts as an order of its month with nothing taken. An item line counts when its order
// number is that of one of the orders counted; its takings are its quantity times its unit
// price. Items are told apart by part number and name together, as stored.
//
// Memory: one fixed-size entry per order counted (its number, for the item lines) and one
// entry per distinct item sold.
#ifndef TVR_ADMIN_SALES_FIGURES_H_
#define TVR_ADMIN_SALES_FIGURES_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/sales_reader.h"

namespace tvr::admin {

// The months the page covers: the current month and the 23 before it.
inline constexpr int kSalesMonths = 24;
// The items each list of the page names.
inline constexpr std::size_t kTopItems = 10;

struct MonthSales {
  int month = 0;  // MonthNumber
  long orders = 0;
  std::int64_t total_cents = 0;
};

struct ItemSales {
  std::string part_no;
  std::string item;
  double quantity = 0;
  std::int64_t takings_cents = 0;
};

struct SalesFigures {
  // From the month of the client's first order in the window (or the window's first month)
  // to the current month, one entry per month, months without orders included. Empty when
  // the client has no orders in the window.
  std::vector<MonthSales> months;
  long orders = 0;
  long new_orders = 0;
  std::int64_t total_cents = 0;
  std::vector<ItemSales> top_by_quantity;  // at most kTopItems, the most first
  std::vector<ItemSales> top_by_takings;
};

// Counts what it is given. Orders first, then item lines.
class SalesTally {
 public:
  // The window: the months `first_month` to `last_month` (MonthNumber).
  SalesTally(int first_month, int last_month);

  // An order outside the window is ignored.
  void AddOrder(const SoldOrder& order);
  // After the last order: item lines of the orders counted.
  void AddItemLine(const SoldItemLine& line);
  SalesFigures Finish() const;

 private:
  using OrderNumber = std::array<char, 16>;  // the number, zero-padded at its end
  static OrderNumber Key(std::string_view order_no);

  int first_month_;
  int last_month_;
  std::vector<MonthSales> months_;  // the whole window
  long new_orders_ = 0;
  std::vector<OrderNumber> numbers_;  // of the orders counted; sorted before the first line
  bool numbers_sorted_ = false;
  std::optional<std::pair<OrderNumber, bool>> last_number_;  // the last line's, counted or not
  struct ItemTotals {
    double quantity = 0;
    std::int64_t takings_cents = 0;
  };
  std::map<std::string, ItemTotals, std::less<>> items_;  // by part number "\0" name
  std::string key_;  // the key of the line being counted, its room kept from line to line
};

// The text of an amount in cents: "1234.50", "-0.05".
std::string CentsText(std::int64_t cents);
// The month's name and year: "Jan 2025".
std::string MonthText(int month);

}  // namespace tvr::admin

#endif  // TVR_ADMIN_SALES_FIGURES_H_
