/*
 * Tallies a client's orders and item lines into monthly sums and the lists of top items. All
 * orders must come before any item line: each order adds to its month and records its fixed-size
 * number, and the first item line sorts and dedups those numbers so that every line after it is
 * matched by binary search. Item lines of counted orders add to a map keyed by part number and
 * name. Finish drops the leading months without orders, sums the window and picks the top items.
 */
#include "admin/sales_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tvr::admin {
namespace {

// Adds `cents` to `sum`, holding at the largest amount either way instead of overflowing: a
// table may hold any number of rows at the largest amount its column takes.
void AddCents(std::int64_t& sum, std::int64_t cents) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  // On overflow the sign of the added amount picks the limit; -max is used rather than the lowest
  // value, so the two limits mirror each other.
  if (__builtin_add_overflow(sum, cents, &sum)) sum = cents > 0 ? kMost : -kMost;
}

}  // namespace

SalesTally::SalesTally(int first_month, int last_month)
    : first_month_(first_month), last_month_(std::max(first_month - 1, last_month)) {
  for (int month = first_month_; month <= last_month_; ++month) months_.push_back({month, 0, 0});
}

SalesTally::OrderNumber SalesTally::Key(std::string_view order_no) {
  OrderNumber key{};
  // Numbers longer than 16 characters are cut, so they compare by their first 16 characters only.
  std::copy_n(order_no.begin(), std::min(order_no.size(), key.size()), key.begin());
  return key;
}

void SalesTally::AddOrder(const SoldOrder& order) {
  if (order.month < first_month_ || order.month > last_month_) return;
  // The range test above keeps the index between 0 and the number of months less one.
  MonthSales& month = months_[static_cast<std::size_t>(order.month - first_month_)];
  ++month.orders;
  AddCents(month.total_cents, order.total_cents.value_or(0));
  if (order.is_new) ++new_orders_;
  numbers_.push_back(Key(order.order_no));
  // An order that comes after item lines makes the next line sort the numbers again.
  numbers_sorted_ = false;
}

void SalesTally::AddItemLine(const SoldItemLine& line) {
  if (!numbers_sorted_) {
    // Orders are mostly read in runs of ascending numbers, which a merge sort takes as they
    // come.
    std::stable_sort(numbers_.begin(), numbers_.end());
    // A duplicate order number is kept once; the sorted vector is what binary_search needs.
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
    numbers_.shrink_to_fit();
    numbers_sorted_ = true;
    // The cached verdict may be stale once the numbers have changed.
    last_number_.reset();
  }
  // The lines of one order mostly follow each other: its number is looked up once.
  const OrderNumber number = Key(line.order_no);
  if (!last_number_ || last_number_->first != number) {
    last_number_ = {number, std::binary_search(numbers_.begin(), numbers_.end(), number)};
  }
  if (!last_number_->second) return;
  key_.assign(line.part_no);
  // The NUL between part number and name keeps "AB" with "C" apart from "A" with "BC".
  key_.push_back('\0');
  key_.append(line.item);
  auto it = items_.find(key_);
  if (it == items_.end()) it = items_.emplace(key_, ItemTotals{}).first;
  it->second.quantity += line.quantity;
  if (line.price_cents) {
    const double takings = line.quantity * static_cast<double>(*line.price_cents);
    // Beyond 9e18, just under the int64_t limit, llround cannot be relied on for the value, so the
    // product is taken as the limit with its sign.
    AddCents(it->second.takings_cents,
             std::fabs(takings) < 9e18
                 ? static_cast<std::int64_t>(std::llround(takings))
                 : (takings > 0 ? 1 : -1) * std::numeric_limits<std::int64_t>::max());
  }
}

SalesFigures SalesTally::Finish() const {
  SalesFigures figures;
  auto first = std::find_if(months_.begin(), months_.end(),
                            [](const MonthSales& month) { return month.orders > 0; });
  // Months before the first one with orders are dropped, while later months without orders stay;
  // with no orders at all, first is the end and months stays empty.
  figures.months.assign(first, months_.end());
  for (const MonthSales& month : figures.months) {
    figures.orders += month.orders;
    AddCents(figures.total_cents, month.total_cents);
  }
  figures.new_orders = new_orders_;

  std::vector<ItemSales> items;
  items.reserve(items_.size());
  for (const auto& [key, totals] : items_) {
    const std::size_t gap = key.find('\0');
    items.push_back(
        {key.substr(0, gap), key.substr(gap + 1), totals.quantity, totals.takings_cents});
  }
  // The most first; equal ones by name, then part number, so the lists do not depend on the
  // order the rows were read in.
  auto by_name = [](const ItemSales& a, const ItemSales& b) {
    return a.item != b.item ? a.item < b.item : a.part_no < b.part_no;
  };
  auto top = [&](auto more) {
    std::vector<ItemSales> sorted = items;
    const std::size_t n = std::min(kTopItems, sorted.size());
    std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n), sorted.end(),
                      [&](const ItemSales& a, const ItemSales& b) {
                        // Ties on the measure fall to by_name, which keeps the ordering strict and
                        // the result the same whatever order the rows came in.
                        return more(a, b) || (!more(b, a) && by_name(a, b));
                      });
    sorted.resize(n);
    return sorted;
  };
  figures.top_by_quantity =
      top([](const ItemSales& a, const ItemSales& b) { return a.quantity > b.quantity; });
  figures.top_by_takings =
      top([](const ItemSales& a, const ItemSales& b) { return a.takings_cents > b.takings_cents; });
  return figures;
}

std::string CentsText(std::int64_t cents) {
  const std::uint64_t magnitude =
      cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  char text[40];
  std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 100),
                static_cast<unsigned long long>(magnitude % 100));
  return text;
}

std::string MonthText(int month) {
  static constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The month number is read as the year times 12 plus the month counted from January as 0: 24300
  // gives "Jan 2025".
  return std::string(kNames[month % 12]) + " " + std::to_string(month / 12);
}

}  // namespace tvr::admin
