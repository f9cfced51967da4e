// The new-orders notice and the order list's counts, read through the orders' tags, against a
// scan of the table after each way its rows change: an order opened, orders appended by another
// program, an order deleted, a bulk deletion, a reindex, tag files lost.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "admin/maintenance_fixture.h"
#include "support/child_process.h"
#include "support/db_test_support.h"

namespace tvr::admin::testing {
namespace {

struct Scenario {
  const char* name;
  std::function<void(class OrderCountsTest&)> change;
};

class OrderCountsTest : public MaintenanceTest, public ::testing::WithParamInterface<Scenario> {
 public:
  // Builds 130 orders dated 2025-01-10 to 2025-01-27 (day 10 + i % 18). Every third order belongs
  // to BETA and every fourth is new, so ACME has 86 orders, 22 new, and BETA has 44, 11 new. Both
  // counts stay under the list's 100 lines.
  OrderCountsTest() {
    std::vector<ForeignRow> orders;
    for (int i = 0; i < 130; ++i) {
      const std::string day = std::to_string(10 + i % 18);
      orders.push_back({{"code", i % 3 == 0 ? "BETA" : "ACME"},
                        {"OrderNo", std::to_string(1000 + i)},
                        {"orderdate", "202501" + day},
                        {"OrderTime", "12:00:00"},
                        {"New", i % 4 == 0 ? "T" : "F"}});
    }
    Append("orders", orders);
    // A single item line, for ACME order 1001, so the orditems table is not empty.
    Append("orditems", {{{"code", "ACME"}, {"orderno", "1001"}, {"Item", "x"}}});
  }

  std::string List(const std::string& client, Form form = {}) {
    return OrdersPost(client, Password(client), form);
  }
  static std::string Password(const std::string& client) {
    return client == "ACME" ? "acme1" : "beta1";
  }
  // Posts the General tab through /LoadTab with the client's encoded password, which is where the
  // new-orders notice appears.
  std::string Notice(const std::string& client) {
    return Post("/LoadTab", {{"Client", client},
                             {"ClientPassword", Encoded(Password(client))},
                             {"TabName", "General"}});
  }
  // Orders get numbers 5000 upward, and `appended_` carries the count across calls so no number
  // repeats. These rows have no OrderTime.
  void AppendForeign(const std::string& client, int count, bool fresh) {
    std::vector<ForeignRow> orders;
    for (int i = 0; i < count; ++i) {
      orders.push_back({{"code", client},
                        {"OrderNo", std::to_string(5000 + appended_++)},
                        {"orderdate", "20250301"},
                        {"New", fresh ? "T" : "F"}});
    }
    Append("orders", orders);
  }
  // Another program appends an order of `client` by the steps of docs/locking.md and holds
  // the append lock, the row still flagged deleted, while the order list and the notice read.
  void AppendWhileThePagesRead(const std::string& client) {
    const std::string command =
        engine::testing::ShellQuote(tvr::testing::BuiltProgram("peer_append_tool")) + " " +
        engine::testing::ShellQuote(DataDir() + "orders.dbf") + " 1500 code=" + client +
        " OrderNo=6000 orderdate=20250301 OrderTime=12:00:00 New=T";
    // Blocking on `fgets` means the list and the notice are requested only after the peer has
    // printed its first line. `pclose` then waits for the peer to exit and requires status 0.
    FILE* peer = ::popen(command.c_str(), "r");
    // ASSERT only returns from this helper, so the scenario goes on to the checks with no peer.
    ASSERT_NE(peer, nullptr);
    char line[64] = {};
    EXPECT_NE(std::fgets(line, sizeof line, peer), nullptr);
    List(client);
    Notice(client);
    EXPECT_EQ(::pclose(peer), 0);
  }
  void DeleteOrdersNow(Form choice) {
    // The confirmation and the action are appended to whatever choice of client and days the
    // caller passed.
    choice.push_back({"ConfirmDelete", "Y"});
    choice.push_back({"Action", "Delete Orders Now"});
    AdminPost(choice);
  }

  // The one checker: the list's heading, its lines and the notice agree with a scan of the
  // rows not marked deleted.
  void ExpectCountsOfAScan(const std::string& client) {
    int total = 0, fresh = 0;
    // A row counts as new when `Rows` gives its New field as the text "True". For ACME before any
    // change this gives 86 and 22.
    for (Row& row : Rows("orders.dbf", {"code", "New"})) {
      if (row["code"] != client) continue;
      ++total;
      if (row["New"] == "True") ++fresh;
    }
    const std::string list = List(client);
    if (total == 0) {
      EXPECT_TRUE(Has(list, "There are no orders for this client.")) << list;
    } else {
      // Before any change ACME must show "86 orders, 22 new."; a lone order reads "1 order, ".
      EXPECT_TRUE(Has(list, std::to_string(total) + (total == 1 ? " order, " : " orders, ") +
                                std::to_string(fresh) + " new."))
          << client << ": " << total << " " << fresh << "\n"
          << list;
    }
    std::size_t lines = 0;
    // Each order line carries one OrderNo input. `++at` moves past the match just found so the
    // same one is not counted twice.
    for (std::size_t at = 0; (at = list.find("name=\"OrderNo\" value=", at)) != std::string::npos;
         ++at) {
      ++lines;
    }
    // The list shows at most 100 lines, so a client with 130 orders must show exactly 100.
    EXPECT_EQ(lines, static_cast<std::size_t>(std::min(total, 100))) << client;
    const std::string notice = Notice(client);
    if (fresh > 0) {
      // The notice's wording is plural even for one new order.
      EXPECT_TRUE(Has(notice, "You have " + std::to_string(fresh) + " new orders.")) << client;
    } else {
      EXPECT_FALSE(Has(notice, "new orders.")) << client;
    }
  }

  void RunCartReindex() {
    tvr::testing::ChildRun run;
    run.program = tvr::testing::BuiltProgram("cartreindex");
    run.args = {DataDir()};
    // The reindex child gets the test's own environment, so it works on the same data directory.
    run.env = tvr::testing::OwnEnvironment();
    const tvr::testing::ChildResult result = tvr::testing::RunChild(run);
    ASSERT_EQ(result.exit_code, 0) << result.output << result.errors;
  }
  void RemoveOrderTags() {
    // Deletes every orders_*.ndx file in the data directory, leaving the .dbf itself in place.
    for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("orders_") && name.ends_with(".ndx")) std::filesystem::remove(entry);
    }
  }

  int appended_ = 0;
};

const Scenario kScenarios[] = {
    {"AsAppended", [](OrderCountsTest&) {}},
    {"OrderOpened",
     [](OrderCountsTest& t) {
       // Opens ACME order 1004, a new order. Whatever opening does to its New flag, the counts
       // must follow the scan.
       t.List("ACME", {{"OrderNo", "1004"}});
     }},
    {"NewAndOldOrdersAppendedByAnotherProgram",
     [](OrderCountsTest& t) {
       // Appends 3 new and 2 old ACME orders and 1 new BETA order, which checks that both clients'
       // counts follow rows written outside the pages.
       t.AppendForeign("ACME", 3, true);
       t.AppendForeign("ACME", 2, false);
       t.AppendForeign("BETA", 1, true);
     }},
    {"OrderAppendedByAnotherProgramWhileThePagesRead",
     [](OrderCountsTest& t) { t.AppendWhileThePagesRead("ACME"); }},
    {"OrderDeleted",
     [](OrderCountsTest& t) {
       // Deletes 1004, a new order, and 1001, an old order that also has an item line, through the
       // list page.
       t.List("ACME", {{"OrderNo", "1004"}, {"OrderAction", "Delete Order Now"}});
       t.List("ACME", {{"OrderNo", "1001"}, {"OrderAction", "Delete Order Now"}});
     }},
    {"BulkDeletionOfSomeDays",
     [](OrderCountsTest& t) {
       t.DeleteOrdersNow(
           {{"DeleteClient", "ACME"}, {"DeleteFrom", "01/10/2025"}, {"DeleteTo", "01/14/2025"}});
     }},
    {"BulkDeletionOfEveryOrder",
     [](OrderCountsTest& t) {
       // With every order gone, both clients must show the no-orders text, no lines and no notice.
       t.DeleteOrdersNow({{"DeleteAll", "Y"}});
     }},
    {"Reindex",
     [](OrderCountsTest& t) {
       // Two new orders go in first, so the reindex has rows the tags have not seen.
       t.AppendForeign("ACME", 2, true);
       t.RunCartReindex();
     }},
    {"TagFilesLost",
     [](OrderCountsTest& t) {
       // The order is opened before the tag files go, so the pages have used the tags at least
       // once.
       t.List("ACME", {{"OrderNo", "1004"}});
       t.RemoveOrderTags();
     }},
};

TEST_P(OrderCountsTest, NoticeAndListCountWhatAScanCounts) {
  // The pages seen once first, so that the tags are up to date before the change.
  ExpectCountsOfAScan("ACME");
  GetParam().change(*this);
  // BETA is checked only after the change, since only some scenarios touch its rows.
  ExpectCountsOfAScan("ACME");
  ExpectCountsOfAScan("BETA");
}

// Each scenario's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(Changes, OrderCountsTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvr::admin::testing
