// The sales figures' arithmetic: amounts read from number columns to exact cents, and the
// tally's months, new orders and item lists.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "admin/sales_figures.h"
#include "admin/sales_reader.h"

namespace tvr::admin {
namespace {

// Each case runs CentsOf on a number column's text; text that is blank, only a sign or a point,
// followed by letters, or beyond the range of a double gives no amount at all.
TEST(SalesCents, NumberColumnTextsBecomeExactCents) {
  struct Case {
    int line;
    const char* text;
    std::optional<std::int64_t> cents;
  };
  const Case cases[] = {
      {__LINE__, "      12.50", 1250},
      {__LINE__, "12.5", 1250},
      {__LINE__, "3", 300},
      {__LINE__, "-3.07", -307},
      {__LINE__, "0.125", 13},  // half away from zero
      {__LINE__, "-0.125", -13},
      {__LINE__, "0.1249", 12},
      {__LINE__, "999999999.99", 99999999999},
      {__LINE__, ".5", 50},
      {__LINE__, "1,234.50", 123450},  // the forms the classic conversion also reads
      {__LINE__, "", std::nullopt},
      {__LINE__, "     ", std::nullopt},
      {__LINE__, "-", std::nullopt},
      {__LINE__, ".", std::nullopt},
      {__LINE__, "12a", std::nullopt},
      {__LINE__, "1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    // The case's line number in the message picks out which entry failed, since all of them run in
    // one loop.
    EXPECT_EQ(CentsOf(c.text), c.cents) << "line " << c.line << ": \"" << c.text << "\"";
  }
  // The sign stands before a zero whole part, and no thousands separator is written, although
  // CentsOf reads one.
  EXPECT_EQ(CentsText(-5), "-0.05");
  EXPECT_EQ(CentsText(123450), "1234.50");
  EXPECT_EQ(MonthText(MonthNumber(2025, 1)), "Jan 2025");
  EXPECT_EQ(MonthText(MonthNumber(2024, 12)), "Dec 2024");
}

// Window January to December 2025: orders 10 (April, 10.00, new), 11 (June, no total) and 12
// (June, 2.50) are counted, but order 9 of December 2024 is not; lines are kept only for counted
// orders, so those of 9 and 13 drop out.
TEST(SalesTally, MonthsFromTheFirstOrderItemsOfCountedOrdersOnlyTiesByName) {
  const int first = MonthNumber(2025, 1), last = MonthNumber(2025, 12);
  SalesTally tally(first, last);
  tally.AddOrder({MonthNumber(2025, 4), "10", 1000, true});
  tally.AddOrder({MonthNumber(2025, 6), "11", std::nullopt, false});
  tally.AddOrder({MonthNumber(2025, 6), "12", 250, false});
  tally.AddOrder({MonthNumber(2024, 12), "9", 99999, true});  // before the window
  tally.AddItemLine({"12", "B-1", "Bolt", 4, 25});
  tally.AddItemLine({"10", "A-1", "Anchor", 1, 100});
  tally.AddItemLine({"10", "B-1", "Bolt", 0, 25});
  tally.AddItemLine({"9", "Z-1", "Of the order before", 100, 100});
  tally.AddItemLine({"13", "Z-2", "Of no order counted", 100, 100});
  tally.AddItemLine({"11", "C-1", "Cap", 2, std::nullopt});  // no price: nothing taken

  const SalesFigures figures = tally.Finish();
  // The months run from the first counted order's month, April, not from the window's start,
  // through December: nine of them, with May among them at no orders.
  ASSERT_EQ(figures.months.size(), 9u);  // April to December
  EXPECT_EQ(figures.months.front().month, MonthNumber(2025, 4));
  EXPECT_EQ(figures.months[0].orders, 1);
  EXPECT_EQ(figures.months[1].orders, 0);
  EXPECT_EQ(figures.months[2].orders, 2);
  // Order 11 is counted in June, but its missing total adds nothing: 2 orders, 250 cents.
  EXPECT_EQ(figures.months[2].total_cents, 250);
  EXPECT_EQ(figures.orders, 3);
  EXPECT_EQ(figures.new_orders, 1);
  EXPECT_EQ(figures.total_cents, 1250);
  // Bolt has 4 + 0 = 4 from orders 12 and 10, Cap 2 and Anchor 1; Cap's line without a price still
  // counts its quantity.
  ASSERT_EQ(figures.top_by_quantity.size(), 3u);
  EXPECT_EQ(figures.top_by_quantity[0].item, "Bolt");
  EXPECT_EQ(figures.top_by_quantity[0].quantity, 4);
  EXPECT_EQ(figures.top_by_quantity[1].item, "Cap");
  ASSERT_EQ(figures.top_by_takings.size(), 3u);
  // Anchor and Bolt took 1.00 each: the name decides.
  EXPECT_EQ(figures.top_by_takings[0].item, "Anchor");
  EXPECT_EQ(figures.top_by_takings[1].item, "Bolt");
  EXPECT_EQ(figures.top_by_takings[1].takings_cents, 100);
  EXPECT_EQ(figures.top_by_takings[2].takings_cents, 0);

  // A tally given no orders lists no months, not even the window's twelve.
  EXPECT_TRUE(SalesTally(first, last).Finish().months.empty());

  // Sums hold at the largest amount instead of overflowing.
  SalesTally huge(first, last);
  // Three halves of the largest int64 exceed it, so the sum is held rather than wrapping.
  for (int i = 0; i < 3; ++i) {
    huge.AddOrder({first, std::to_string(i), std::numeric_limits<std::int64_t>::max() / 2, false});
  }
  // A quantity of 1e30 at 100 cents is far beyond int64, so the item's takings are held at the
  // largest value too.
  huge.AddItemLine({"0", "H-1", "Huge", 1e30, 100});
  const SalesFigures held = huge.Finish();
  EXPECT_EQ(held.total_cents, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(held.top_by_takings[0].takings_cents, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace tvr::admin
