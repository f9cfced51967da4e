// The order browser: a client's orders as the cart programs left them, one order with its lines
// and customer, the deletion of one order, and the client password every request must prove.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "admin/maintenance_fixture.h"
#include "engine/engine.h"
#include "support/db_test_support.h"
#include "tabs/page_font.h"

namespace tvr::admin::testing {
namespace {

// Seeds the orders, orditems and customer tables. BETA holds an order numbered 001000 just like
// ACME, so every check shows that rows are chosen by client code and order number together.
class OrderBrowserTest : public MaintenanceTest {
 protected:
  OrderBrowserTest() {
    // ACME has four orders, two of them new (001000 and 000999). 001001 is the newest by time on
    // the same day, and 001002 has no date, so it sorts last.
    Append(
        "orders",
        {OrderRow("ACME", "001000",
                  {{"orderdate", "20250110"},
                   {"OrderTime", "09:00:00"},
                   {"New", "T"},
                   {"PayMethod", "Visa"},
                   {"Total", "12.5"},
                   {"SubTotal", "10"},
                   {"Shipping", "2.5"}}),
         OrderRow("ACME", "001001",
                  {{"orderdate", "20250110"},
                   {"OrderTime", "17:30:00"},
                   {"New", "F"},
                   {"PayMethod", "Check"},
                   {"Total", "3"}}),
         // Left by a cart program without a date, a time, a total or a New mark.
         OrderRow("ACME", "001002", {{"PayMethod", "COD"}}),
         OrderRow(
             "ACME", "000999",
             {{"orderdate", "20241231"}, {"OrderTime", "23:59:00"}, {"New", "T"}, {"Total", "1"}}),
         // Another client's order under the same number.
         OrderRow("BETA", "001000",
                  {{"orderdate", "20250111"}, {"New", "T"}, {"PayMethod", "Amex"}})});
    // Two item lines belong to ACME's 001000, one to 001001, and one to BETA's 001000. This lets
    // the tests show that only the opened order's lines are drawn.
    Append("orditems",
           {OrderRow("ACME", "001000",
                     {{"Qty", "2"}, {"PartNo", "W-1"}, {"Item", "Widget <large>"}, {"Price", "5"}}),
            OrderRow("ACME", "001000", {{"Qty", "1"}, {"Item", "Gadget & co"}}),
            OrderRow("ACME", "001001", {{"Item", "Other order"}}),
            OrderRow("BETA", "001000", {{"Item", "Beta's item"}})});
    // The texts carry quotes, angle brackets and ampersands so that the escaping on every page can
    // be checked.
    Append("customer",
           {OrderRow("ACME", "001000",
                     {{"B_FName", "Ann \"A\""},
                      {"B_LName", "<Berg>"},
                      {"B_City", "Bergen"},
                      {"S_City", "Oslo"},
                      {"B_Comment", "Leave at the <back> door"}}),
            // A second row for the same order: the first in record order is the order's.
            OrderRow("ACME", "001000", {{"B_FName", "Later"}}),
            OrderRow("ACME", "000999", {{"B_LName", "Haddad"}}),
            OrderRow("BETA", "001000", {{"B_FName", "Bob"}})});
  }
  // Posts as ACME with the password acme1. Without an action the order is opened; otherwise
  // OrderAction carries the button pressed.
  std::string Show(const std::string& order, const std::string& action = "") {
    Form form = {{"OrderNo", order}};
    if (!action.empty()) form.push_back({"OrderAction", action});
    return OrdersPost("ACME", "acme1", form);
  }
  // The New mark of each order, as "code/number=True|False".
  std::vector<std::string> NewMarks() {
    // Reads every client's orders, so changes to BETA's rows would show as well. The marks stored
    // as "T" and "F" come back as "True" and "False".
    std::vector<std::string> marks;
    for (Row& row : Rows("orders.dbf", {"code", "OrderNo", "New"})) {
      marks.push_back(row["code"] + "/" + row["OrderNo"] + "=" + row["New"]);
    }
    // Sorted so that the comparison does not depend on record order.
    std::sort(marks.begin(), marks.end());
    return marks;
  }
};

// Returns npos when the part is missing; the tests compare these positions to check the order on
// the page.
std::size_t Find(const std::string& page, const std::string& part) { return page.find(part); }

using tabs::Wrapped;

// Counts matches by restarting one character after each hit. For example, "New" twice on a page
// gives 2.
int Count(const std::string& page, const std::string& part) {
  int count = 0;
  for (std::size_t at = page.find(part); at != std::string::npos; at = page.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The list is ordered by date, then by time, newest first: 001001 (17:30) comes before 001000
// (09:00), then 000999 from 2024, and undated 001002 comes last.
TEST_F(OrderBrowserTest, ListsTheClientsOrdersNewestFirst) {
  const std::string page = OrdersPost("acme", "ACME1");  // any letter case
  ASSERT_TRUE(Has(page, "4 orders, 2 new.")) << page;
  const std::vector<std::size_t> at = {
      Find(page, "value=\"001001\""), Find(page, "value=\"001000\""),
      Find(page, "value=\"000999\""), Find(page, "value=\"001002\"")};
  // Each position is checked before is_sorted because a missing order returns npos, the largest
  // value. A missing last order would otherwise still look sorted.
  for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << page;
  // The stored date 20250110 is shown as 01/10/2025, and a total of 12.5 is shown with two
  // decimals.
  EXPECT_TRUE(Has(page, "01/10/2025")) << page;
  EXPECT_TRUE(Has(page, "12.50"));
  EXPECT_FALSE(Has(page, "Amex"));  // BETA's order
  // Each line: the date, the customer's name, the total and the New mark.
  EXPECT_TRUE(Has(page, "value=\"001000\"></td><td>" + Wrapped("01/10/2025") + "&nbsp;</td><td>" +
                            Wrapped("09:00:00") + "&nbsp;</td><td>" +
                            Wrapped("Ann \"A\" &lt;Berg&gt;") + "&nbsp;</td><td>" +
                            Wrapped("Visa") + "&nbsp;</td><td align=right>" + Wrapped("12.50") +
                            "&nbsp;</td><td align=center><font color=#ff0000><b>" + Wrapped("New")))
      << page;
  EXPECT_TRUE(Has(page, Wrapped("Haddad") + "&nbsp;"));
  // "Later" is ACME 001000's second customer row, so only the first row in record order names the
  // customer.
  EXPECT_FALSE(Has(page, "Later"));
  EXPECT_FALSE(Has(page, "Bob"));
  // Every form leads back with the client's proof; one of them to the editor.
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"Action\" value=\"LoadOrders\">"));
  EXPECT_TRUE(Has(page, "action=\"/cgi-bin/tvrweb.exe/LoadTab\""));
  EXPECT_TRUE(Has(page, "name=\"ClientPassword\" value=\""));

  // BETA's single order is counted with the singular "order".
  EXPECT_TRUE(Has(OrdersPost("BETA", "beta1"), "1 order, 1 new."));
}

// Opening 001000 draws only ACME's lines and customer, all escaped. It clears only that order's
// New mark, which drops ACME's count from 2 to 1.
TEST_F(OrderBrowserTest, ShowingAnOrderShowsItsLinesAndCustomerAndClearsItsNewMark) {
  std::string page = Show("001000");
  EXPECT_TRUE(Has(page, "Widget &lt;large&gt;")) << page;
  EXPECT_TRUE(Has(page, "Gadget &amp; co"));
  EXPECT_TRUE(Has(page, "Ann \"A\""));
  EXPECT_TRUE(Has(page, "Bergen"));
  EXPECT_TRUE(Has(page, "Oslo"));
  EXPECT_TRUE(Has(page, "12.50"));
  EXPECT_FALSE(Has(page, "Other order"));
  EXPECT_FALSE(Has(page, "Beta's item"));
  EXPECT_FALSE(Has(page, "Bob"));
  // 001001 was already False, and 001002, stored with no mark, reads as False.
  EXPECT_EQ(NewMarks(),
            (std::vector<std::string>{"ACME/000999=True", "ACME/001000=False", "ACME/001001=False",
                                      "ACME/001002=False", "BETA/001000=True"}));
  EXPECT_TRUE(Has(OrdersPost("ACME", "acme1"), "4 orders, 1 new."));

  // An order left without date, time and amounts shows them empty.
  page = Show("001002");
  EXPECT_TRUE(Has(page, "COD")) << page;
  EXPECT_TRUE(Has(page, "This order has no item lines."));
  EXPECT_TRUE(Has(page, "No billing or shipping information was stored for this order."));

  EXPECT_TRUE(Has(Show("123456"), "Order 123456 was not found"));
}

// Deletion takes two steps. The first only asks for confirmation, and all 5 rows of orders remain
// until "Delete Order Now" is pressed.
TEST_F(OrderBrowserTest, DeletingAnOrderAsksFirstThenMarksItsRowsDeleted) {
  std::string page = Show("001000", "Delete Order");
  EXPECT_TRUE(Has(page, "value=\"Delete Order Now\"")) << page;
  EXPECT_EQ(Column("orders.dbf", "OrderNo").size(), 5u);

  page = Show("001000", "Delete Order Now");
  EXPECT_TRUE(Has(page, "Order 001000 deleted.")) << page;
  EXPECT_TRUE(Has(page, "3 orders, 1 new."));
  EXPECT_EQ(NewMarks(), (std::vector<std::string>{"ACME/000999=True", "ACME/001001=False",
                                                  "ACME/001002=False", "BETA/001000=True"}));
  // Both of 001000's lines are gone, while ACME's other line and BETA's line remain.
  std::vector<std::string> items = Column("orditems", "Item");
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"Beta's item", "Other order"}));
  // Both customer rows of ACME 001000 are gone. What remains is 000999's row, with an empty first
  // name, and BETA's Bob.
  EXPECT_EQ(Column("customer", "B_FName"), (std::vector<std::string>{"", "Bob"}));

  // Deleting the same number again finds nothing.
  EXPECT_TRUE(Has(Show("001000", "Delete Order Now"), "Order 001000 was not found"));
}

// An order number is a value: words such as "order by" in it never become part of the query.
TEST_F(OrderBrowserTest, AnOrderNumberHoldingQueryWordsFindsNoOrderAndChangesNothing) {
  // Each number is tried with each action. None may find an order, report an internal error or
  // show the data directory, and afterwards the marks and item lines must be as before.
  const std::vector<std::string> before = NewMarks();
  for (const std::string number :
       {"1 order by code", "001000 ORDER BY code", "001000\" order by x"}) {
    for (const std::string action : {"", "Delete Order", "Delete Order Now"}) {
      const std::string page = Show(number, action);
      EXPECT_TRUE(Has(page, "was not found")) << number << " / " << action << "\n" << page;
      EXPECT_FALSE(Has(page, "internal error")) << number << " / " << action;
      EXPECT_FALSE(Has(page, DataDir())) << number << " / " << action;
    }
  }
  EXPECT_EQ(NewMarks(), before);
  EXPECT_EQ(Column("orditems", "Item").size(), 4u);
}

// Adding 97 dated orders gives ACME 101 orders, more than the 100 a page holds. The new orders
// have no New mark, so the count of new orders stays at 2.
TEST_F(OrderBrowserTest, ShowsALongListAHundredOrdersAtATime) {
  std::vector<ForeignRow> more;
  for (int day = 1; day <= 97; ++day) {
    char date[16];
    // The month is (day-1)/28+1 and the day of month is (day-1)%28+1. For example, day 97 gives
    // 20260413, the newest date, for order 21097.
    std::snprintf(date, sizeof date, "2026%02d%02d", (day - 1) / 28 + 1, (day - 1) % 28 + 1);
    more.push_back(
        {{"code", "ACME"}, {"OrderNo", "2" + std::to_string(1000 + day)}, {"orderdate", date}});
  }
  Append("orders", more);  // 101 orders of ACME now, the oldest 000999 and 001002 (no date)
  std::string page = OrdersPost("ACME", "acme1");
  EXPECT_TRUE(Has(page, "101 orders, 2 new. Showing 1 to 100.")) << page;
  EXPECT_TRUE(Has(page, "value=\"21097\""));
  EXPECT_TRUE(Has(page, "value=\"000999\""));
  // Undated 001002 sorts after 000999, so it is the 101st order and falls on the second page.
  EXPECT_FALSE(Has(page, "value=\"001002\""));
  EXPECT_FALSE(Has(page, "value=\"Newer Orders\""));
  // The next page starts at offset 100. The first page has no button for newer orders.
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"Start\" value=\"100\">"));

  // The second page holds only 001002, leads back with Start 0, and has no button for older
  // orders.
  page = OrdersPost("ACME", "acme1", {{"Start", "100"}});
  EXPECT_TRUE(Has(page, "Showing 101 to 101.")) << page;
  EXPECT_TRUE(Has(page, "value=\"001002\""));
  EXPECT_FALSE(Has(page, "value=\"000999\""));
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"Start\" value=\"0\">"));
  EXPECT_FALSE(Has(page, "value=\"Older Orders\""));
}

// Without the client's own password nothing is shown and nothing changes.
TEST_F(OrderBrowserTest, RefusesEveryRequestWithoutTheClientsPassword) {
  // The cases are an empty password, a wrong one, another client's password, no client and an
  // unknown client. Each is tried on the list, on opening an order and on a deletion.
  struct Case {
    std::string client, password;
  };
  const Case cases[] = {
      {"ACME", ""}, {"ACME", "wrong"}, {"ACME", "beta1"}, {"", "acme1"}, {"NOPE", "acme1"}};
  const std::vector<std::string> marks = NewMarks();
  for (const Case& c : cases) {
    for (const Form& form : {Form{}, Form{{"OrderNo", "001000"}},
                             Form{{"OrderNo", "001000"}, {"OrderAction", "Delete Order Now"}}}) {
      const std::string page = OrdersPost(c.client, c.password, form);
      EXPECT_TRUE(Has(page, "<b>Invalid Password</b>")) << c.client << "/" << c.password << page;
      // The order number may not appear anywhere on a refused page.
      EXPECT_FALSE(Has(page, "001000")) << c.client << "/" << c.password;
    }
  }
  EXPECT_EQ(NewMarks(), marks);
  EXPECT_EQ(Column("orditems", "Item").size(), 4u);
}

}  // namespace
}  // namespace tvr::admin::testing

namespace tvr::admin::testing {
namespace {

TEST_F(OrderBrowserTest, PrintsAnOrderAsAPackingSlipWithEveryValueEscaped) {
  // Saves the shop's name and address through the editor's General tab, since the slip prints
  // them. The name carries & and < > to check their escaping.
  Post("/LoadTab", {{"Client", "ACME"},
                    {"ClientPassword", Encoded("acme1")},
                    {"SaveTab", "General"},
                    {"TabName", "General"},
                    {"Action", "Save General Tab"},
                    {"Name", "Hats & <Caps>"},
                    {"Addr1", "1 Main Street"},
                    {"City", "Portland"},
                    {"State", "OR"},
                    {"Zip", "97205"}});
  // The slip is a page of its own, titled with the order number.
  const std::string page = Show("001000", "Printable Packing Slip");
  EXPECT_TRUE(Has(page, "<TITLE>Packing Slip 001000</TITLE>")) << page;
  EXPECT_FALSE(Has(page, "Back To Client Editor"));  // no editor frame
  for (const char* part : {"<b>Hats &amp; &lt;Caps&gt;</b>", "1 Main Street", "Portland OR 97205",
                           "Order 001000", "01/10/2025", "Ann \"A\"", "Bergen", "Oslo",
                           "Widget &lt;large&gt;", "Gadget &amp; co", "12.50"}) {
    EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
  }
  EXPECT_FALSE(Has(page, "Other order"));
  EXPECT_FALSE(Has(page, "Bob"));
  // Printing leaves the order new; another client's order, or none, is not printed.
  EXPECT_TRUE(Has(OrdersPost("ACME", "acme1"), "4 orders, 2 new."));
  EXPECT_TRUE(Has(Show("123456", "Printable Packing Slip"), "Order 123456 was not found"));
  // BETA's own 001000 has only "Beta's item", so an ACME line on its slip would show that the
  // wrong client's rows were read.
  EXPECT_FALSE(Has(OrdersPost("BETA", "beta1",
                              {{"OrderNo", "001000"}, {"OrderAction", "Printable Packing Slip"}}),
                   "Widget"));
  // The customer's comment, escaped; the prices and totals only when asked for.
  EXPECT_TRUE(Has(page, "<b>Comment</b><br>Leave at the &lt;back&gt; door")) << page;
  EXPECT_TRUE(Has(page, "<th>Price</th>"));
  // The slip without prices keeps the lines and the comment but drops the price column, the
  // amounts and the sub total.
  const std::string bare = Show("001000", "Packing Slip Without Prices");
  EXPECT_TRUE(Has(bare, "Widget &lt;large&gt;")) << bare;
  EXPECT_TRUE(Has(bare, "Leave at the &lt;back&gt; door"));
  for (const char* part : {"<th>Price</th>", "12.50", "5.00", "Sub Total"}) {
    EXPECT_FALSE(Has(bare, part)) << part << "\n" << bare;
  }
}

// A cart program may store a logical as "Y" or "t": the notice, the list, the export and the
// opening of the order all take it for New, as the tag of new orders does.
TEST_F(OrderBrowserTest, AnOrderMarkedNewWithAnotherLetterIsNewEverywhereUntilOpened) {
  {
    // Writes "Y" into 001001 and "t" into 001002 directly through the engine, locking each record
    // before the change. This makes all four of ACME's orders new.
    engine::testing::Engine engine = engine::testing::NewEngine();
    engine::DATA4* other = engine::d4open(engine.get(), (DataDir() + "orders.dbf").c_str());
    // d4top and d4skip return 0 while they stand on a record, so the loop visits every row.
    for (int status = engine::d4top(other); status == 0; status = engine::d4skip(other, 1)) {
      const std::string number = engine::testing::FieldText(other, "ORDERNO");
      if (number == "001001" || number == "001002") {
        ASSERT_EQ(engine::d4lock(other, engine::d4recNo(other)), 0);
        engine::f4assignNVB(engine::d4field(other, "NEW"), number == "001001" ? "Y" : "t", 1);
        engine::d4unlock(other);
      }
    }
    engine::d4close(other);
  }
  const std::string notice =
      Post("/LoadTab",
           {{"Client", "ACME"}, {"ClientPassword", Encoded("acme1")}, {"TabName", "General"}});
  EXPECT_TRUE(Has(notice, "You have 4 new orders.")) << notice;
  std::string page = OrdersPost("ACME", "acme1");
  EXPECT_TRUE(Has(page, "4 orders, 4 new.")) << page;
  // Four New marks in the list, one for each of ACME's orders.
  EXPECT_EQ(Count(page, Wrapped("New") + "</b>"), 4) << page;
  // The search finds 001001, whose total of 3 is exported as 3.00 with Yes for new.
  EXPECT_TRUE(
      Has(OrdersPost("ACME", "acme1", {{"Export", "Export Orders (CSV)"}, {"Find", "001001"}}),
          ",3.00,Yes,"));

  // Opening each order clears its mark, and afterwards both read as False, like any mark the
  // program writes itself.
  Show("001001");
  Show("001002");
  EXPECT_TRUE(Has(OrdersPost("ACME", "acme1"), "4 orders, 2 new."));
  EXPECT_EQ(NewMarks(),
            (std::vector<std::string>{"ACME/000999=True", "ACME/001000=True", "ACME/001001=False",
                                      "ACME/001002=False", "BETA/001000=True"}));
}

// Opening 001000 clears its mark, and Mark As New sets it again.
TEST_F(OrderBrowserTest, MarkAsNewSetsTheMarkOfAnOpenedOrderAgain) {
  std::string page = Show("001000");
  EXPECT_TRUE(Has(page, "<input type=submit name=\"OrderAction\" value=\"Mark As New\">")) << page;
  EXPECT_TRUE(Has(OrdersPost("ACME", "acme1"), "4 orders, 1 new."));
  page = Show("001000", "Mark As New");
  EXPECT_TRUE(Has(page, "Order 001000 is marked as new.")) << page;
  EXPECT_TRUE(Has(page, "4 orders, 2 new."));
  EXPECT_EQ(NewMarks(),
            (std::vector<std::string>{"ACME/000999=True", "ACME/001000=True", "ACME/001001=False",
                                      "ACME/001002=False", "BETA/001000=True"}));
  // Marking a new order again, or another client's, changes nothing.
  EXPECT_TRUE(Has(Show("001000", "Mark As New"), "4 orders, 2 new."));
  // ACME has no order 009999, and BETA has no 001001, so both are reported as not found.
  EXPECT_TRUE(Has(Show("009999", "Mark As New"), "Order 009999 was not found"));
  EXPECT_TRUE(
      Has(OrdersPost("BETA", "beta1", {{"OrderNo", "001001"}, {"OrderAction", "Mark As New"}}),
          "Order 001001 was not found"));
  EXPECT_EQ(NewMarks(),
            (std::vector<std::string>{"ACME/000999=True", "ACME/001000=True", "ACME/001001=False",
                                      "ACME/001002=False", "BETA/001000=True"}));
}

// An order opened from a later page of a search leads back to that page of that search, from
// the order, its confirmation and its deletion.
TEST_F(OrderBrowserTest, TheWayBackFromAnOrderLeadsToTheSamePageAndSearch) {
  // Adds 150 orders numbered 700000 to 700149, all on the same day, which gives 151 ACME orders in
  // all. Searching for "700" matches only these 150, and the second page of the search shows 101
  // to 150.
  std::vector<ForeignRow> more;
  for (int i = 0; i < 150; ++i) {
    more.push_back({{"code", "ACME"},
                    {"OrderNo", std::to_string(700000 + i)},
                    {"orderdate", "20260101"},
                    {"OrderTime", "10:00:" + std::to_string(10 + i % 50)}});
  }
  Append("orders", more);
  const Form place = {{"Start", "100"}, {"Find", "700"}};
  std::string page = OrdersPost("ACME", "acme1", place);
  ASSERT_TRUE(Has(page, "150 orders found for \"700\". Showing 101 to 150.")) << page;
  const std::string carried =
      "<input type=hidden name=\"Start\" value=\"100\">"
      "<input type=hidden name=\"Find\" value=\"700\">";
  // The order buttons' form carries the page and the search, so an opened order knows where it
  // came from.
  EXPECT_TRUE(Has(page, carried + "\r\n<table border=1")) << page;  // the order buttons' form

  Form open = place;
  open.push_back({"OrderNo", "700005"});
  page = OrdersPost("ACME", "acme1", open);
  const std::size_t back = page.find("value=\"Back To Order List\"");
  ASSERT_NE(back, std::string::npos) << page;
  // Looks backwards from the back button for the carried fields, so the fields must stand in the
  // back button's own form.
  EXPECT_NE(page.rfind(carried, back), std::string::npos) << page;
  EXPECT_TRUE(Has(page, carried + "<input type=submit name=\"OrderAction\" value=\"Mark As New\""));

  open.push_back({"OrderAction", "Delete Order"});
  page = OrdersPost("ACME", "acme1", open);
  EXPECT_TRUE(
      Has(page, carried + "<input type=submit name=\"OrderAction\" value=\"Delete Order Now\""))
      << page;
  // Turns the confirmation request into the deletion itself.
  open.back().second = "Delete Order Now";
  page = OrdersPost("ACME", "acme1", open);
  EXPECT_TRUE(Has(page, "Order 700005 deleted.")) << page;
  // After the deletion, 149 orders match, and the same Start of 100 now shows 101 to 149.
  EXPECT_TRUE(Has(page, "149 orders found for \"700\". Showing 101 to 149.")) << page;
  // A page beyond the orders left shows the last one.
  EXPECT_TRUE(
      Has(OrdersPost("ACME", "acme1", {{"Start", "900"}, {"Find", "700"}}), "Showing 101 to 149."));
}

}  // namespace
}  // namespace tvr::admin::testing
