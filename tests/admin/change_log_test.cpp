// The change lines of the activity log: one per change made through the pages, with the remote
// address, the client and what changed, never a password; the log viewer shows the newest line
// first and one client's changes alone.
#include <string>
#include <vector>

#include "admin/maintenance_fixture.h"
#include "cart/change_log.h"
#include "support/temp_dir.h"

namespace tvr::admin::testing {
namespace {

class ChangeLogTest : public MaintenanceTest {
 protected:
  // The change lines of the log, time stamps cut off.
  std::vector<std::string> Changes() {
    std::vector<std::string> changes;
    const std::string log = tvr::testing::ReadFile(DataDir() + "tulvar.log");
    for (std::size_t at = 0; at < log.size();) {
      // Lines end in "\r\n"; a last line without one runs to the end, since substr stops at the
      // text's end.
      std::size_t end = log.find("\r\n", at);
      const std::string line = log.substr(at, end - at);
      // The first 21 characters are the time stamp, "2025-01-10 09:00:00" plus two blanks.
      if (line.size() > 21 && line.compare(21, 9, "Change | ") == 0) {
        changes.push_back(line.substr(21));
      }
      // Steps over the two-character line end, or stops when no line end was found.
      at = end == std::string::npos ? log.size() : end + 2;
    }
    return changes;
  }
  // Posts given this environment log 192.0.2.7. Lines from posts without it, such as the client
  // added before the test, carry 127.0.0.1.
  const std::vector<std::string> kFrom = {"REMOTE_ADDR=192.0.2.7"};
};

TEST_F(ChangeLogTest, EachChangeWritesOneLineWithoutPasswords) {
  Append("orders",
         {{{"code", "ACME"}, {"OrderNo", "000001"}}, {{"code", "ACME"}, {"OrderNo", "000002"}}});
  SetSetting("HoursToHold", "48");
  const Form admin = {{"AdminPassword", Setting("AdminPassword")}};
  auto with = [&](Form form) {
    form.insert(form.end(), admin.begin(), admin.end());
    return form;
  };
  // A first save stores every key of the page; the changes after it are counted.
  Post("", with({{"Action", "Save Configuration"}, {"Log", "1"}, {"HoursToHold", "48"}}));
  // Counts the change lines already written, including the fixture's setup and the first save, so
  // that only the six actions below are compared.
  const std::size_t before = Changes().size();
  Post("",
       with({{"Action", "Save Configuration"},
             {"Log", "1"},
             {"MailServer", "mail.example"},
             {"HoursToHold", "48"}}),
       kFrom);
  Post("", with({{"Action", "Reindex Cart Databases"}}), kFrom);
  Post("", with({{"Action", "Run Clean Cart"}}), kFrom);
  Post("/SaveClientPassword",
       {{"Client", "ACME"},
        {"ClientPassword", Encoded("acme1")},
        {"NewPassword", "Secret9"},
        {"ConfirmPassword", "Secret9"}},
       kFrom);
  // The client's password is now "Secret9", sent in encoded form as "secret9".
  Post("",
       {{"Action", "LoadOrders"},
        {"Client", "ACME"},
        {"ClientPassword", Encoded("secret9")},
        {"OrderNo", "000001"},
        {"OrderAction", "Delete Order Now"}},
       kFrom);
  Post("", with({{"Action", "Delete Client"}, {"Client", "BETA"}, {"ConfirmDelete", "Y"}}), kFrom);

  std::vector<std::string> changes = Changes();
  ASSERT_GE(changes.size(), before);
  // Drops the earlier lines; ASSERT_GE above keeps this erase within range.
  changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(
      changes,
      (std::vector<std::string>{
          "Change | 192.0.2.7 | - | configuration keys changed: MailServer",
          "Change | 192.0.2.7 | - | tables reindexed",
          "Change | 192.0.2.7 | - | cart clean-up: 0 cart entries older than 48 hours removed",
          "Change | 192.0.2.7 | ACME | password changed",
          "Change | 192.0.2.7 | ACME | orders deleted: 1 (000001)",
          "Change | 192.0.2.7 | BETA | client deleted",
      }));
  const std::string log = tvr::testing::ReadFile(DataDir() + "tulvar.log");
  // Neither letter case of the new password reaches the log.
  EXPECT_FALSE(Has(log, "Secret9")) << log;
  EXPECT_FALSE(Has(log, "SECRET9"));
  EXPECT_TRUE(Has(log, "Change | 127.0.0.1 | ACME | client added")) << log;
}

TEST(ColumnChangeTest, OldAndNewTextsShortenedAndNoPasswordValues) {
  // Forty characters stay whole, while the forty-one-character "after" text is cut to forty
  // followed by "...".
  const std::string forty(40, 'x');
  struct Case {
    std::string column, before, after, line;
  } const cases[] = {
      {"City", "Astoria", "Newport", "City \"Astoria\" -> \"Newport\""},
      {"Fax", "", "222-2222", "Fax \"\" -> \"222-2222\""},
      {"Menu", forty, forty + "y", "Menu \"" + forty + "\" -> \"" + forty + "...\""},
      {"CCPassword", "old-secret", "new-secret", "CCPassword"},
      {"password", "a", "b", "password"},
  };
  // For both password columns only the column name is written, never their values.
  for (const Case& c : cases) {
    EXPECT_EQ(cart::ColumnChange(c.column, c.before, c.after), c.line) << c.column;
  }
}

TEST_F(ChangeLogTest, TheViewerShowsNewestFirstAndOneClientsChanges) {
  // Four lines, the third of which is not a change line, so the filters below can be told apart.
  tvr::testing::WriteFile(DataDir() + "tulvar.log",
                          "2025-01-10 09:00:00  Change | 10.0.0.1 | ACME | client added\r\n"
                          "2025-01-10 09:00:01  Change | 10.0.0.1 | BETA | client added\r\n"
                          "2025-01-10 09:00:02  In LoadTab()\r\n"
                          "2025-01-10 09:00:03  Change | 10.0.0.1 | ACME | password changed\r\n");
  const Form admin = {{"Action", "Show Log File"}, {"AdminPassword", Setting("AdminPassword")}};
  // The viewer opens on the change lines; "Show Every Line" shows the others too.
  std::string page = Post("", admin);
  // Newest first, and the non-change line at 09:00:02 is left out.
  EXPECT_TRUE(Has(page,
                  "<pre>2025-01-10 09:00:03  Change | 10.0.0.1 | ACME | password changed\r\n"
                  "2025-01-10 09:00:01  Change | 10.0.0.1 | BETA | client added\r\n"))
      << page;
  EXPECT_FALSE(Has(page, "In LoadTab()"));
  EXPECT_TRUE(Has(page, "value=\"Show Every Line\""));
  Form all = admin;
  all.push_back({"LogLines", "All"});
  page = Post("", all);
  // With LogLines set to All, the non-change line appears in its time order.
  EXPECT_TRUE(Has(page,
                  "<pre>2025-01-10 09:00:03  Change | 10.0.0.1 | ACME | password changed\r\n"
                  "2025-01-10 09:00:02  In LoadTab()\r\n"))
      << page;
  EXPECT_TRUE(Has(page, "value=\"Show Change Lines Only\""));
  Form one = admin;
  one.push_back({"LogClient", "acme"});
  page = Post("", one);
  // The client filter "acme" matches ACME lines regardless of letter case and leaves out BETA's
  // line.
  EXPECT_TRUE(Has(page,
                  "<pre>2025-01-10 09:00:03  Change | 10.0.0.1 | ACME | password changed\r\n"
                  "2025-01-10 09:00:00  Change | 10.0.0.1 | ACME | client added\r\n</pre>"))
      << page;
  // The filter box keeps the client as it was typed.
  EXPECT_TRUE(Has(page, "value=\"acme\""));
}

}  // namespace
}  // namespace tvr::admin::testing
