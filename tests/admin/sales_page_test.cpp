// The sales page: its figures against a scan of the order tables (live orders of the client in
// the last 24 months, their item lines), the same page without the tag files, the escaping of
// item names in the tables and in the chart, the printable page, and the client password.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "admin/maintenance_fixture.h"
#include "admin/sales_figures.h"
#include "admin/sales_reader.h"
#include "cart/session.h"
#include "engine/query_translator.h"

namespace tvr::admin::testing {
namespace {

// A month as year * 12 + (month - 1), and its texts.
int ThisMonth() {
  // Local time, so the current month follows the machine's time zone; March 2025 gives 2025 * 12 +
  // 2 = 24302.
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 12 + local.tm_mon;
}
std::string DateIn(int month, int day) {
  char text[16];
  // Turns the month number back into YYYYMMDD: 24302 with day 9 gives "20250309".
  std::snprintf(text, sizeof text, "%04d%02d%02d", month / 12, month % 12 + 1, day);
  return text;
}
std::string MonthName(int month) {
  static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Same numbering: 24302 gives "Mar 2025".
  return std::string(kNames[month % 12]) + " " + std::to_string(month / 12);
}
std::string Cents(long long cents) {
  // The sign is written apart from the absolute value, so small negatives keep it: -5 gives
  // "-0.05".
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                std::llabs(cents) % 100);
  return text;
}
// Text escaped as the page escapes element text.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only &, < and > are replaced; quotes stay as they are, as the page shows for the item named
    // Gadget & "co".
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}
long long CentsOfText(const std::string& text) {
  // An empty total counts as zero, as for order 001003; any other amount is rounded to the nearest
  // cent, so "100.10" gives 10010.
  return text.empty() ? 0 : std::llround(std::stod(text) * 100);
}

// The page's text as a reader sees it: tags dropped, "&nbsp;" and runs of blanks as one blank.
std::string Visible(const std::string& page) {
  std::string text;
  bool in_tag = false;
  // Each tag character, the < and > included, becomes a blank, so neighbouring table cells come
  // out separated; entities other than &nbsp; stay as written, which is why expected texts go
  // through Escaped.
  for (std::size_t i = 0; i < page.size(); ++i) {
    const char c = page[i];
    if (c == '<') in_tag = true;
    if (!in_tag) {
      // compare shortens the length to what remains of the page, so an & among the last five
      // characters just fails to match.
      if (page.compare(i, 6, "&nbsp;") == 0) {
        text += ' ';
        i += 5;
      } else {
        text += (c == '\r' || c == '\n') ? ' ' : c;
      }
    } else {
      text += ' ';
    }
    if (c == '>') in_tag = false;
  }
  std::string collapsed;
  for (char c : text) {
    // Leading blanks are dropped and each run becomes one blank; a trailing blank can remain.
    if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += c;
  }
  return collapsed;
}

class SalesPageTest : public MaintenanceTest {
 protected:
  // ACME's counted orders: 001000 and 001001 this month (12.50, one new), 001002 and 001003 two
  // months back (100.10, one without a total) and 001005 in the window's first month (0.01);
  // 001004 is marked deleted below.
  SalesPageTest() : now_(ThisMonth()) {
    Append("orders",
           {OrderRow("ACME", "001000",
                     {{"orderdate", DateIn(now_, 2)}, {"New", "T"}, {"Total", "10.00"}}),
            OrderRow("ACME", "001001",
                     {{"orderdate", DateIn(now_, 1)}, {"New", "F"}, {"Total", "2.5"}}),
            // The month before is empty.
            OrderRow("ACME", "001002",
                     {{"orderdate", DateIn(now_ - 2, 28)}, {"New", "F"}, {"Total", "100.10"}}),
            OrderRow("ACME", "001003", {{"orderdate", DateIn(now_ - 2, 3)}}),  // no total
            OrderRow("ACME", "001004",
                     {{"orderdate", DateIn(now_ - 5, 9)}, {"New", "T"}, {"Total", "999.99"}}),
            OrderRow("ACME", "001005", {{"orderdate", DateIn(now_ - 23, 1)}, {"Total", "0.01"}}),
            // Before the 24 months, and without a date.
            OrderRow("ACME", "000900", {{"orderdate", DateIn(now_ - 24, 28)}, {"Total", "50"}}),
            OrderRow("ACME", "000901", {{"Total", "7"}}),
            // Another client's order under a number of ACME's.
            OrderRow("BETA", "001000",
                     {{"orderdate", DateIn(now_, 5)}, {"New", "T"}, {"Total", "500"}})});
    // Counted item lines: W-1 gives 2 + 3 = 5 at 5.00 (25.00), D-1 1 at 80.00, G-1 1 at 2.50; the
    // other lines belong to deleted, old or BETA orders, or are deleted themselves.
    Append(
        "orditems",
        {OrderRow("ACME", "001000",
                  {{"Qty", "2"}, {"PartNo", "W-1"}, {"Item", "Widget <large>"}, {"Price", "5"}}),
         OrderRow("ACME", "001000",
                  {{"Qty", "1"}, {"PartNo", "G-1"}, {"Item", "Gadget & \"co\""}, {"Price", "2.5"}}),
         OrderRow("ACME", "001002",
                  {{"Qty", "3"}, {"PartNo", "W-1"}, {"Item", "Widget <large>"}, {"Price", "5"}}),
         OrderRow("ACME", "001002",
                  {{"Qty", "1"}, {"PartNo", "D-1"}, {"Item", "Dear thing"}, {"Price", "80"}}),
         OrderRow("ACME", "001001", {{"Qty", "4"}, {"PartNo", "L-1"}, {"Item", "Line deleted"}}),
         OrderRow("ACME", "001004", {{"Qty", "100"}, {"Item", "Of a deleted order"}}),
         OrderRow("ACME", "000900", {{"Qty", "50"}, {"Item", "Of an old order"}}),
         OrderRow("BETA", "001000", {{"Qty", "9"}, {"Item", "Beta's item"}})});
    // Deleted by another program: an order without its lines, and one line of a live order.
    MarkDeleted("delete * from orders.dbf where orderno = \"001004\" and code = \"ACME\"");
    MarkDeleted("delete * from orditems where orderno = \"001001\" and code = \"ACME\"");
  }

  void MarkDeleted(const std::string& statement) {
    cart::DatabaseSession session;
    session.OpenDatabases(DataDir());
    // Each statement must mark exactly one row; the two statements name their table with and
    // without the .dbf extension.
    ASSERT_EQ(session.Database().Execute(statement), 1) << statement;
  }

  std::string Sales(const std::string& client, const std::string& password, Form form = {}) {
    // The sales fields go in front, so any extra field such as SalesAction follows them.
    form.insert(
        form.begin(),
        {{"Action", "LoadSales"}, {"Client", client}, {"ClientPassword", Encoded(password)}});
    return Post("", form);
  }

  // What the page must say, from a scan of the rows not marked deleted: the table's line of
  // each month from the client's first order in the window to this month, the totals, the
  // share of new orders and the first line of each item list.
  std::vector<std::string> ExpectedTexts(const std::string& client) {
    struct Month {
      long orders = 0;
      long long cents = 0;
    };
    std::map<int, Month> months;
    std::vector<std::string> numbers;
    long fresh = 0;
    // The date column is split as month/day/year with slashes, though the rows were appended with
    // YYYYMMDD dates.
    for (Row& row : Rows("orders.dbf", {"code", "OrderNo", "orderdate", "Total", "New"})) {
      if (row["code"] != client || row["orderdate"].empty()) continue;
      int m = 0, d = 0, y = 0;
      std::sscanf(row["orderdate"].c_str(), "%d/%d/%d", &m, &d, &y);
      const int month = y * 12 + m - 1;
      // The window runs from now_ - 23 to now_ inclusive, 24 months, so 000900 at now_ - 24 drops
      // out.
      if (month < now_ - 23 || month > now_) continue;
      ++months[month].orders;
      months[month].cents += CentsOfText(row["Total"]);
      // The New column reads back as "True", though it was appended as "T".
      if (row["New"] == "True") ++fresh;
      numbers.push_back(row["OrderNo"]);
    }
    std::vector<std::string> texts;
    long orders = 0;
    long long cents = 0;
    // Starts at the earliest counted month and needs at least one; operator[] fills each month
    // without orders with zeros.
    for (int month = months.begin()->first; month <= now_; ++month) {
      const Month& m = months[month];
      orders += m.orders;
      cents += m.cents;
      // The average per order is rounded half up in integer cents: 10010 cents over 2 orders gives
      // (20020 + 2) / 4 = 5005, shown as 50.05; a month without orders shows no average.
      texts.push_back(" " + MonthName(month) + " " + std::to_string(m.orders) + " " +
                      Cents(m.cents) + " " +
                      (m.orders ? Cents((m.cents * 2 + m.orders) / (2 * m.orders)) + " " : ""));
    }
    // The totals line's average is left out here; the test spells it out as 22.52.
    texts.push_back(" All months " + std::to_string(orders) + " " + Cents(cents) + " ");
    texts.push_back("Orders still New: " + std::to_string(fresh) + " of " + std::to_string(orders) +
                    " orders");
    // The items: quantity and takings by part number and name.
    std::map<std::string, std::pair<double, long long>> items;
    // Only this client's lines whose order number was counted are taken, keyed by part number and
    // name; takings are quantity times price cents, rounded.
    for (Row& row : Rows("orditems", {"code", "orderno", "PartNo", "Item", "Qty", "Price"})) {
      if (row["code"] != client ||
          std::find(numbers.begin(), numbers.end(), row["orderno"]) == numbers.end()) {
        continue;
      }
      auto& [qty, takings] = items[row["PartNo"] + " " + row["Item"]];
      qty += std::stod(row["Qty"]);
      takings += std::llround(std::stod(row["Qty"]) * CentsOfText(row["Price"]));
    }
    // max_element keeps the first of equal maxima, so a tie goes to the smaller key in the map's
    // order.
    auto most = [&](auto key) {
      return std::max_element(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        return key(a.second) < key(b.second);
      });
    };
    auto by_qty = most([](const auto& v) { return v.first; });
    auto by_takings = most([](const auto& v) { return v.second; });
    // The item name is escaped because Visible leaves entities in place.
    texts.push_back("by quantity Part No Item Quantity Takings " + Escaped(by_qty->first) + " " +
                    std::to_string(static_cast<long>(by_qty->second.first)) + " " +
                    Cents(by_qty->second.second) + " ");
    texts.push_back("by takings Part No Item Quantity Takings " + Escaped(by_takings->first) + " " +
                    std::to_string(static_cast<long>(by_takings->second.first)) + " " +
                    Cents(by_takings->second.second) + " ");
    return texts;
  }

  void ExpectFiguresOfAScan(const std::string& page) {
    const std::string text = Visible(page);
    for (const std::string& expected : ExpectedTexts("ACME")) {
      EXPECT_TRUE(Has(text, expected)) << "missing: [" << expected << "]\n" << text;
    }
  }

  void RemoveTagFiles() {
    for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
      if (entry.path().extension() == ".ndx") std::filesystem::remove(entry);
    }
  }

  // The figures as the sales page counts them, in this process, as one text.
  std::string CountedFigures() {
    cart::DatabaseSession session;
    session.OpenDatabases(DataDir());
    // Window now_ - 23 to now_, as in ExpectedTexts; flattening the figures into one text lets two
    // runs, here and in a child process, be compared with a single EXPECT_EQ.
    SalesTally tally(now_ - 23, now_);
    ReadSoldOrders(session.Database(), "ACME", now_ - 23, now_,
                   [&](const SoldOrder& order) { tally.AddOrder(order); });
    ReadSoldItemLines(session.Database(), "ACME",
                      [&](const SoldItemLine& line) { tally.AddItemLine(line); });
    const SalesFigures figures = tally.Finish();
    std::string text;
    for (const MonthSales& month : figures.months) {
      text += MonthText(month.month) + "=" + std::to_string(month.orders) + "/" +
              CentsText(month.total_cents) + " ";
    }
    text += "new " + std::to_string(figures.new_orders);
    for (const auto* list : {&figures.top_by_quantity, &figures.top_by_takings}) {
      text += " |";
      for (const ItemSales& item : *list) {
        text += " " + item.item + "=" + std::to_string(item.quantity) + "/" +
                CentsText(item.takings_cents);
      }
    }
    return text;
  }

  // CountedFigures in a child process of the user nobody, which may only read the files.
  std::string CountedFiguresAsNobody() {
    constexpr uid_t kNobody = 65534;
    int ends[2];
    if (::pipe(ends) != 0) return "pipe failed";
    // The child drops to nobody, counts, writes its text or a failure message into the pipe, and
    // leaves with _exit so the test framework's exit handlers do not run in it.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      std::string out;
      // The group is changed first, because once the user id is dropped the process may no longer
      // change its group.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        out = "setuid failed";
      } else {
        try {
          out = CountedFigures();
        } catch (const std::exception& e) {
          out = std::string("failed: ") + e.what();
        }
      }
      ssize_t ignored = ::write(ends[1], out.data(), out.size());
      (void)ignored;
      ::_exit(0);
    }
    ::close(ends[1]);
    std::string out;
    char buffer[4096];
    // Reads until end of file, which comes once the child exits, since the parent closed its own
    // write end first.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
  }

  // Taken once at construction, so the fixture's dates and the expected texts use the same month.
  const int now_;
};

TEST_F(SalesPageTest, FiguresAreThoseOfAScanOfTheClientsLiveOrders) {
  const std::string page = Sales("acme", "ACME1");  // any letter case
  ExpectFiguresOfAScan(page);
  const std::string text = Visible(page);
  // Spelled out for this fixture: 6 live orders from the first month of the window on.
  EXPECT_TRUE(Has(text, " " + MonthName(now_) + " 2 12.50 6.25 ")) << text;
  EXPECT_TRUE(Has(text, " " + MonthName(now_ - 1) + " 0 0.00 ")) << text;
  // 001003 has no total but counts as an order: 100.10 over 2 gives 50.05.
  EXPECT_TRUE(Has(text, " " + MonthName(now_ - 2) + " 2 100.10 50.05 ")) << text;
  // Zero, because 001004 of that month is marked deleted.
  EXPECT_TRUE(Has(text, " " + MonthName(now_ - 5) + " 0 0.00 ")) << text;
  EXPECT_TRUE(Has(text, " " + MonthName(now_ - 23) + " 1 0.01 0.01 ")) << text;
  // 11261 cents over 5 orders rounds to 22.52.
  EXPECT_TRUE(Has(text, " All months 5 112.61 22.52 ")) << text;
  // Only 001000 is still New; 001004 was too, but it is deleted, so 1 of 5 gives 20.0%.
  EXPECT_TRUE(Has(text, "Orders still New: 1 of 5 orders (20.0%)")) << text;
  EXPECT_TRUE(Has(text, "W-1 Widget &lt;large&gt; 5 25.00 ")) << text;
  EXPECT_TRUE(Has(text, "D-1 Dear thing 1 80.00 ")) << text;
  // Never counted: the deleted order and line, the old order, another client's, no date.
  const std::vector<std::string> never = {
      "999.99", "Of a deleted order", "Line deleted", "Of an old order", "Beta's item",
      "500.00", MonthName(now_ - 24)};
  // Checked against the raw page, so these texts must not appear anywhere, markup included.
  for (const std::string& absent : never) {
    EXPECT_FALSE(Has(page, absent)) << absent;
  }
  // Nothing written: the New mark stays.
  const std::string list = OrdersPost("ACME", "acme1");
  // Eight ACME orders less the deleted 001004 make 7, and 001000 is still the new one after the
  // sales page was shown.
  EXPECT_TRUE(Has(list, "7 orders, 1 new.")) << list;
}

TEST_F(SalesPageTest, WithoutTagFilesAndAfterAppendsThePageIsTheSame) {
  const std::string with_tags = Sales("ACME", "acme1");
  RemoveTagFiles();
  // The page must be byte for byte the same once the .ndx files are gone.
  EXPECT_EQ(Sales("ACME", "acme1"), with_tags);
  // Rows another program appends after the tags were built are counted too.
  Append("orders",
         {OrderRow("ACME", "001010", {{"orderdate", DateIn(now_ - 1, 15)}, {"Total", "1.23"}})});
  Append("orditems",
         {OrderRow("ACME", "001010",
                   {{"Qty", "7"}, {"PartNo", "N-1"}, {"Item", "Nail"}, {"Price", "1"}})});
  const std::string page = Sales("ACME", "acme1");
  ExpectFiguresOfAScan(page);
  // The month before goes from no orders to one order of 1.23.
  EXPECT_TRUE(Has(Visible(page), " " + MonthName(now_ - 1) + " 1 1.23 1.23 ")) << page;
}

TEST_F(SalesPageTest, AProcessThatMayOnlyReadCountsTheSameWithoutTagFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to another user";
  const std::string through_tags = CountedFigures();
  ASSERT_TRUE(Has(through_tags, MonthName(now_) + "=2/12.50")) << through_tags;
  // With the tag files gone, the count made as nobody has to read the tables without them.
  RemoveTagFiles();
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(DataDir().c_str(), 0755);
  // Directories at 0755 and files at 0644 let nobody read but not write, so no tag file can be
  // made.
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
    ::chmod(entry.path().c_str(), 0644);
  }
  EXPECT_EQ(CountedFiguresAsNobody(), through_tags);
  EXPECT_FALSE(std::filesystem::exists(DataDir() + "orders_codedate.ndx"));  // none could be made
}

TEST_F(SalesPageTest, ValuesAreEscapedInTablesAndChartsAndThePrintablePageHasNoFrame) {
  const std::string page = Sales("ACME", "acme1");
  const std::size_t chart = page.find("<svg");
  ASSERT_NE(chart, std::string::npos) << page;
  // The search starts at the last <svg, so the escaped name must appear in the chart and not only
  // in the tables.
  EXPECT_NE(page.find("Widget &lt;large&gt;", page.rfind("<svg")), std::string::npos);
  EXPECT_FALSE(Has(page, "Widget <large>"));
  // The ampersand of Gadget & "co" must be escaped, while its quotes are left as they are.
  EXPECT_FALSE(Has(page, "Gadget & \""));
  EXPECT_TRUE(Has(page, "Gadget &amp; \"co\""));
  EXPECT_TRUE(Has(page, "value=\"Printable Sales\""));

  // SalesAction picks the printable page, whose figures must match those of the ordinary one.
  const std::string printable = Sales("ACME", "acme1", {{"SalesAction", "Printable Sales"}});
  ExpectFiguresOfAScan(printable);
  EXPECT_TRUE(Has(printable, "@media print"));
  EXPECT_FALSE(Has(printable, "<form"));
  EXPECT_FALSE(Has(printable, "<script"));
  EXPECT_TRUE(Has(printable, "Widget &lt;large&gt;"));
}

TEST_F(SalesPageTest, AWrongPasswordShowsNothingAndAClientWithoutOrdersIsTold) {
  // ACME with BETA's password is refused, and no figures are shown.
  const std::string refused = Sales("ACME", "beta1");
  EXPECT_TRUE(Has(refused, "Invalid Password")) << refused;
  EXPECT_FALSE(Has(refused, "Takings"));
  // BETA has one order, 001000, so exactly one row is marked.
  MarkDeleted("delete * from orders.dbf where code = \"BETA\"");
  const std::string none = Sales("BETA", "beta1");
  EXPECT_TRUE(Has(none, "There are no orders for this client in the last 24 months.")) << none;
  EXPECT_FALSE(Has(none, "<svg"));
}

}  // namespace
}  // namespace tvr::admin::testing
