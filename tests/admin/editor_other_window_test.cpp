// Two windows on the same client: a form drawn earlier stores only what was changed on it, never
// the stale values it still shows; a field changed in both places is kept as stored and named on
// the page with both values. Grids match their rows by record, payment definitions by column.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "admin/drawn_form.h"
#include "admin/editor_fixture.h"
#include "cart/session.h"
#include "engine/query_text.h"
#include "gateway/html_escape.h"
#include "support/child_process.h"

namespace tvr::admin::testing {
namespace {

// The line of the page that names a field changed in both places.
std::string ClashLine(const std::string& field, std::string stored, std::string posted) {
  std::erase(stored, '\r');
  std::erase(posted, '\r');
  return "<br>" + field + ": stored \"" + gateway::EscapeHtmlText(stored) + "\", this page \"" +
         gateway::EscapeHtmlText(posted) + "\"";
}

constexpr const char* kTaxCaption = "        Tax         ";
constexpr const char* kGeneralCaption = "    General     ";

// One field of a tab, the values two windows give it, and where it is stored.
struct Case {
  const char* what;
  const char* tab;    // as its button sends it
  Form open;          // extra fields of the request that opens the tab
  const char* field;  // form field
  const char* table;  // where it is stored
  const char* column;
  const char* second;  // what window 2 stores
  const char* first;   // what window 1 then posts (nullptr: a box can only clash with itself)
  const char* stored_second;  // how the table holds window 2's value
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

constexpr const char* kDefinitionA = "FName~Yes~Yes~2~Given Name~30~-1~Arial,Helvetica~~No~No~~";
constexpr const char* kDefinitionB = "FName~No~No~2~First Name~20~-1~Arial,Helvetica~~No~No~~";

const Case kCases[] = {
    {"a text", kGeneralCaption, {}, "Fax", "client", "Fax", "222-2222", "333-3333", "222-2222"},
    {"a check box", kGeneralCaption, {}, "Local", "client", "Local", "Y", nullptr, "True"},
    {"a number", kTaxCaption, {}, "TaxRate", "client", "TaxRate", "0.07", "0.08", "0.07"},
    {"radio buttons", kTaxCaption, {}, "TaxType", "client", "TaxType", "F", "B", "F"},
    {"a memo",
     "Customize 2",
     {},
     "HTMLHEADER",
     "client",
     "HTMLHEADER",
     "<b>two</b>\r\nlines",
     "<i>one</i>",
     "<b>two</b>\r\nlines"},
    {"a payment definition",
     "   Payment    ",
     {},
     "B_FName",
     "payment",
     "B_FName",
     kDefinitionA,
     kDefinitionB,
     kDefinitionA},
    {"a payment text",
     "Payment",
     {{"PaymentTab", "Payment Information"}},
     "NOINFOTXT",
     "client",
     "NOINFOTXT",
     "(missing)",
     "(left out)",
     "(missing)"},
};

class OtherWindow : public EditorTest, public ::testing::WithParamInterface<Case> {
 protected:
  std::string Stored(const Case& c) { return ClientRow(c.table, {c.column})[c.column]; }
};

TEST_P(OtherWindow, AStaleFormKeepsWhatTheOtherWindowStoredAndAClashIsShown) {
  const Case& c = GetParam();
  const Form first = FormOf(Open(c.tab, c.open));
  const Form second = FormOf(Open(c.tab, c.open));
  ASSERT_TRUE(Has(Open(c.tab, c.open), "name=\"Drawn\""));

  std::string page = Post("/LoadTab", PressingSave(With(second, c.field, c.second)));
  ASSERT_EQ(Stored(c), c.stored_second) << page;

  // Window 1, drawn before, only switches tab: its stale value stores nothing.
  const std::string away = std::string(c.tab) == kGeneralCaption ? kTaxCaption : kGeneralCaption;
  page = Post("/LoadTab", Pressing(first, "TabName", away));
  EXPECT_EQ(Stored(c), c.stored_second);
  EXPECT_FALSE(Has(page, "tab saved.")) << page;
  EXPECT_FALSE(Has(page, "Changed elsewhere"));

  // Changed there too: the stored value stays and the page shows both.
  if (c.first == nullptr) return;
  page = Post("/LoadTab", Pressing(With(first, c.field, c.first), "TabName", away));
  EXPECT_EQ(Stored(c), c.stored_second);
  EXPECT_TRUE(Has(page, "Changed elsewhere since this page was drawn")) << page;
  EXPECT_TRUE(Has(page, ClashLine(c.column, c.second, c.first))) << page;
  EXPECT_FALSE(Has(page, "tab saved."));
}

INSTANTIATE_TEST_SUITE_P(EditorTabs, OtherWindow, ::testing::ValuesIn(kCases));

TEST_F(EditorTest, TheFieldsChangedHereAreStoredBesideAClash) {
  Save("General", {{"Fax", "111-1111"}, {"Email", "old@example.com"}});
  const Form first = FormOf(Open(kGeneralCaption));
  Post("/LoadTab", PressingSave(With(FormOf(Open(kGeneralCaption)), "Fax", "222-2222")));

  const std::string page =
      Post("/LoadTab", Pressing(With(With(first, "Fax", "333-3333"), "Email", "new@example.com"),
                                "TabName", kTaxCaption));
  const Row row = ClientRow("client", {"Fax", "Email", "Name"});
  EXPECT_EQ(row.at("Fax"), "222-2222");
  EXPECT_EQ(row.at("Email"), "new@example.com");
  EXPECT_TRUE(Has(page, "General tab saved.")) << page;
  EXPECT_TRUE(Has(page, ClashLine("Fax", "222-2222", "333-3333")));
  // The Tax tab is drawn, with the stored values of its own form.
  EXPECT_TRUE(Has(page, "name=\"TaxGridSize\""));
}

TEST_F(EditorTest, AReloadOfASavePostsNothingOverALaterChange) {
  const Form drawn = FormOf(Open(kGeneralCaption));
  const Form save = PressingSave(With(drawn, "Fax", "333-3333"));
  EXPECT_TRUE(Has(Post("/LoadTab", save), "General tab saved."));

  // Posted again at once: stored already, so nothing is stored and nothing said.
  std::string page = Post("/LoadTab", save);
  EXPECT_FALSE(Has(page, "tab saved."));
  EXPECT_FALSE(Has(page, "Changed elsewhere"));

  Post("/LoadTab", PressingSave(With(FormOf(Open(kGeneralCaption)), "Fax", "444-4444")));
  page = Post("/LoadTab", save);
  EXPECT_EQ(ClientRow("client", {"Fax"}).at("Fax"), "444-4444");
  EXPECT_TRUE(Has(page, ClashLine("Fax", "444-4444", "333-3333"))) << page;
}

TEST_F(EditorTest, APostWithoutWhatItWasDrawnWithIsStoredAsBefore) {
  Form stale = FormOf(Open(kGeneralCaption));
  std::erase_if(stale, [](const auto& f) { return f.first == "Drawn"; });
  Post("/LoadTab", PressingSave(With(FormOf(Open(kGeneralCaption)), "Fax", "222-2222")));
  const std::string page = Post("/LoadTab", Pressing(stale, "TabName", kTaxCaption));
  EXPECT_EQ(ClientRow("client", {"Fax"}).at("Fax"), "");
  EXPECT_TRUE(Has(page, "General tab saved."));
}

class TaxGridOtherWindow : public EditorTest {
 protected:
  TaxGridOtherWindow() {
    Save("Tax", {{"TaxGridSize", "2"},
                 {"State1", "NY"},
                 {"TaxRate1", "0.05"},
                 {"State2", "CA"},
                 {"TaxRate2", "0.06"}});
  }
  std::vector<Row> Grid() { return ClientRows("tax", {"state", "taxrate"}); }
};

TEST_F(TaxGridOtherWindow, RowsAreMatchedByRecordWhateverTheOtherWindowDid) {
  const Form first = FormOf(Open(kTaxCaption));
  // Window 2 deletes NY and changes CA.
  Post("/LoadTab",
       PressingSave(With(With(FormOf(Open(kTaxCaption)), "State1", ""), "TaxRate2", "0.0725")));
  ASSERT_EQ(Grid(), (std::vector<Row>{{{"state", "CA"}, {"taxrate", "0.0725"}}}));

  // Window 1 adds TX in its first empty row and switches tab; a reload posts it again.
  const Form add =
      Pressing(With(With(first, "State3", "TX"), "TaxRate3", "0.0625"), "TabName", kGeneralCaption);
  EXPECT_TRUE(Has(Post("/LoadTab", add), "Tax tab saved."));
  EXPECT_FALSE(Has(Post("/LoadTab", add), "tab saved."));
  const std::vector<Row> both{{{"state", "CA"}, {"taxrate", "0.0725"}},
                              {{"state", "TX"}, {"taxrate", "0.0625"}}};
  EXPECT_EQ(Grid(), both);

  // Window 1 changes CA too and clears NY, which is gone already.
  const std::string page = Post(
      "/LoadTab",
      Pressing(With(With(first, "TaxRate2", "0.08"), "State1", ""), "TabName", kGeneralCaption));
  EXPECT_EQ(Grid(), both);
  EXPECT_TRUE(Has(page, ClashLine("Tax grid row 2", "CA / 0.0725 / shipping not taxed",
                                  "CA / 0.08 / shipping not taxed")))
      << page;
  EXPECT_FALSE(Has(page, "Tax grid row 1"));
}

TEST_F(TaxGridOtherWindow, ARecordOfAnotherClientNamedByTheFormIsNotTouched) {
  AppendRow("tax", {{"code", "OTHER"}, {"state", "QQ"}, {"taxrate", "0.5"}});  // record 3
  Form form = With(FormOf(Open(kTaxCaption)), "State1", "XX");
  for (auto& [name, value] : form) {
    if (name == "Drawn") {
      ASSERT_TRUE(Has(value, "#1:"));
      value.replace(value.find("#1:"), 3, "#3:");
    }
  }
  const std::string page = Post("/LoadTab", PressingSave(form));
  EXPECT_EQ(Rows("tax", {"code", "state"}),
            (std::vector<Row>{{{"code", "ACME"}, {"state", "NY"}},
                              {{"code", "ACME"}, {"state", "CA"}},
                              {{"code", "OTHER"}, {"state", "QQ"}}}));
  EXPECT_TRUE(Has(
      page, ClashLine("Tax grid row 1", "(no longer stored)", "XX / 0.05 / shipping not taxed")))
      << page;
}

class ShippingOtherWindow : public EditorTest {
 protected:
  ShippingOtherWindow() {
    Shipping({{"NewShipType", "Ground"}, {"ShipTypeAction", "Add Type"}});
    Shipping({{"LastType", "Ground"},
              {"ShipName", "Ground"},
              {"ShippingGridSize", "2"},
              {"from1", "0"},
              {"to1", "10"},
              {"value1", "5"},
              {"from2", "10"},
              {"to2", "20"},
              {"value2", "7.5"}});
  }
  std::string Shipping(const Form& fields) { return PostShipping(fields); }
  // The editor's form of the Shipping tab as drawn now.
  Form Drawn() { return FormOf(Open("    Shipping   ")); }
  std::vector<Row> Grid() { return ClientRows("shipping", {"shipname", "From", "To", "Value"}); }
  static Row GridRow(const char* name, const char* from, const char* to, const char* value) {
    return {{"shipname", name}, {"From", from}, {"To", to}, {"Value", value}};
  }
};

TEST_F(ShippingOtherWindow, EachWindowsRowsAreKept) {
  const Form first = Drawn();
  Post("/LoadTab",
       PressingSave(With(With(With(With(Drawn(), "value1", "6"), "from3", "20"), "to3", "30"),
                         "value3", "9")));
  Post("/LoadTab", Pressing(With(first, "value2", "8"), "TabName", kGeneralCaption));
  EXPECT_EQ(Grid(),
            (std::vector<Row>{GridRow("Ground", "0", "10", "6"), GridRow("Ground", "10", "20", "8"),
                              GridRow("Ground", "20", "30", "9")}));
}

TEST_F(ShippingOtherWindow, ARenameTakesEveryRowAlongAndAStalePageAddsNoneToTheOldName) {
  const Form first = Drawn();
  // Window 2 renames the type and adds a row.
  Post("/LoadTab",
       PressingSave(With(With(With(With(Drawn(), "ShipName", "Road"), "from3", "20"), "to3", "30"),
                         "value3", "9")));
  const std::vector<Row> renamed{GridRow("Road", "0", "10", "5"),
                                 GridRow("Road", "10", "20", "7.5"),
                                 GridRow("Road", "20", "30", "9")};
  ASSERT_EQ(Grid(), renamed);
  // Window 1 still shows "Ground": its new row and its changed row have no type to go to.
  const std::string page = Post(
      "/LoadTab", Pressing(With(With(With(With(first, "value1", "4"), "from3", "30"), "to3", "40"),
                                "value3", "11"),
                           "TabName", kGeneralCaption));
  EXPECT_EQ(Grid(), renamed);
  EXPECT_TRUE(Has(page, "Shipping grid row 1: stored \"(no shipping type Ground now)\"")) << page;
  EXPECT_TRUE(Has(page, "Shipping grid row 3: stored"));
}

// Another program holds a row's record lock (docs/locking.md: the byte 1,000,000,000 + record
// number of the table file, exclusive) while two saves drawn from the same state arrive: each
// waits for the row and reviews it as stored once it has it, so exactly one stores its value
// and the other names the clash.
struct LockedCase {
  const char* what;
  const char* tab;    // as its button sends it
  const char* name;   // as the save names it
  const char* table;  // whose row is held: ACME's first row of it
  const char* field;
  const char* column;
  const char* one;
  const char* two;
};

void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.what; }

const LockedCase kLockedCases[] = {
    {"a text", kGeneralCaption, "General", "client", "Fax", "Fax", "111-1111", "222-2222"},
    {"a memo", "Customize 2", "Customize 2", "client", "HTMLHEADER", "HTMLHEADER", "<i>one</i>",
     "<b>two</b>"},
    {"a payment definition", "   Payment    ", "Payment", "payment", "B_FName", "B_FName",
     kDefinitionA, kDefinitionB},
    {"a tax grid row", kTaxCaption, "Tax", "tax", "TaxRate1", "taxrate", "0.07", "0.08"},
    {"a shipping grid row", "    Shipping   ", "Shipping", "shipping", "value1", "Value", "6", "8"},
};

// Holds the lock until the file named by its third argument exists; says so by creating the
// file named by its second argument.
constexpr const char* kLockHolder = R"(
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX, 1, 1000000000 + int(sys.argv[4]))
open(sys.argv[2], "w").close()
while not os.path.exists(sys.argv[3]):
    time.sleep(0.02)
)";

class LockedRow : public EditorTest, public ::testing::WithParamInterface<LockedCase> {
 protected:
  LockedRow() {
    Save("Tax", {{"TaxGridSize", "1"}, {"State1", "NY"}, {"TaxRate1", "0.05"}});
    PostShipping({{"NewShipType", "Ground"}, {"ShipTypeAction", "Add Type"}});
    PostShipping({{"LastType", "Ground"},
                  {"ShipName", "Ground"},
                  {"ShippingGridSize", "1"},
                  {"from1", "0"},
                  {"to1", "10"},
                  {"value1", "5"}});
  }
  // The record number of ACME's first row in `table`.
  int RecordOf(const std::string& table) {
    cart::DatabaseSession session;
    session.OpenDatabases(DataDir());
    engine::CBRecordset rs = session.Database().OpenRecordset(
        "select * from " + table + " where code = " + engine::QuoteText("ACME"));
    return rs.Eof() ? 0 : rs.Bookmark();
  }
};

TEST_P(LockedRow, OfTwoSavesDrawnAlikeOneIsStoredAndTheOtherNamesTheClash) {
  const LockedCase& c = GetParam();
  const Form drawn = FormOf(Open(c.tab));
  const int record = RecordOf(c.table);
  ASSERT_GT(record, 0);

  tvr::testing::ChildRun holder;
  holder.program = "/usr/bin/python3";
  holder.args = {"-c",
                 kLockHolder,
                 DataDir() + c.table + ".dbf",
                 dir_.File("held"),
                 dir_.File("release"),
                 std::to_string(record)};
  const int pid = tvr::testing::StartChild(holder);
  for (int i = 0; i < 500 && !std::filesystem::exists(dir_.File("held")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(dir_.File("held")));

  std::string pages[2];
  const char* values[2] = {c.one, c.two};
  std::thread posts[2];
  for (int i = 0; i < 2; ++i) {
    posts[i] = std::thread(
        [&, i] { pages[i] = Post("/LoadTab", PressingSave(With(drawn, c.field, values[i]))); });
  }
  // Both wait for the row meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tvr::testing::WriteFile(dir_.File("release"), "");
  for (std::thread& t : posts) t.join();
  EXPECT_EQ(tvr::testing::WaitChild(pid), 0);

  const std::string saved = std::string(c.name) + " tab saved.";
  const int winner = Has(pages[0], saved) ? 0 : 1;
  const int loser = 1 - winner;
  EXPECT_TRUE(Has(pages[winner], saved)) << pages[winner];
  EXPECT_FALSE(Has(pages[winner], "Changed elsewhere")) << pages[winner];
  EXPECT_FALSE(Has(pages[loser], saved)) << pages[loser];
  EXPECT_TRUE(Has(pages[loser], "Changed elsewhere since this page was drawn")) << pages[loser];
  EXPECT_EQ(ClientRow(c.table, {c.column})[c.column], values[winner]);
}

INSTANTIATE_TEST_SUITE_P(EditorTabs, LockedRow, ::testing::ValuesIn(kLockedCases));

}  // namespace
}  // namespace tvr::admin::testing

namespace tvr::admin::testing {
namespace {

// The change lines of the activity log written from 192.0.2.9, from "Change | " on.
std::vector<std::string> ChangeLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = log.find("Change | 192.0.2.9"); at != std::string::npos;
       at = log.find("Change | 192.0.2.9", at + 1)) {
    lines.push_back(log.substr(at, log.find("\r\n", at) - at));
  }
  return lines;
}

TEST_F(EditorTest, ASaveLogsTheColumnsItChangedAndARepeatLogsNothing) {
  const Form save = PressingSave(
      With(With(FormOf(Open(kGeneralCaption)), "Fax", "222-2222"), "Phone", "555-0100"));
  Post("/LoadTab", save, {"REMOTE_ADDR=192.0.2.9"});
  Post("/LoadTab", save, {"REMOTE_ADDR=192.0.2.9"});  // a reload stores nothing
  const std::vector<std::string> lines =
      ChangeLines(tvr::testing::ReadFile(DataDir() + "tulvar.log"));
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  // Each column with its old and new text.
  EXPECT_TRUE(
      lines[0] ==
          "Change | 192.0.2.9 | ACME | General tab saved: Phone \"\" -> \"555-0100\", Fax \"\" -> "
          "\"222-2222\"" ||
      lines[0] ==
          "Change | 192.0.2.9 | ACME | General tab saved: Fax \"\" -> \"222-2222\", Phone \"\" -> "
          "\"555-0100\"")
      << lines[0];
}

}  // namespace
}  // namespace tvr::admin::testing
