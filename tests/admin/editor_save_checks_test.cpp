// What a save refuses and what it says: a field its column cannot take (not a number, too
// wide, a control character, a character outside Windows-1252, a tax rate above 1, a secure
// address against its rules) is named with what was typed and what it takes, and the other
// fields of the save are stored; every save says whether it stored something.
#include <ostream>
#include <string>

#include "admin/drawn_form.h"
#include "admin/editor_fixture.h"
#include "cart/session.h"
#include "engine/engine.h"
#include "support/temp_dir.h"

namespace tvr::admin::testing {
namespace {

// These captions keep the blanks they carry on the tab bar, and are passed both to Open and as a
// case's tab.
constexpr const char* kTaxCaption = "        Tax         ";
constexpr const char* kShippingCaption = "    Shipping   ";

// One refused field, a field of the same tab stored beside it, and the notice.
struct RefusedCase {
  const char* what;
  const char* tab;
  const char* field;  // form field and column of table client
  // A std::string, not a pointer, so a case can build a value that holds a control byte.
  std::string typed;
  const char* stored;  // what the column holds before and after
  const char* notice;  // the sentence of the page
  const char* other;   // another field of the tab, stored
  const char* other_value;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

// The values with \x1a and \x01 are split into adjacent literals because a hex escape takes every
// hex digit after it: "\x1aend" would read as \x1ae. Each notice quotes the typed value as the
// page shows it, so an ampersand appears as &amp; and a control byte appears as its [0x..] form.
const RefusedCase kRefused[] = {
    {"a letter for a whole number", "Customize", "Digits", "x", "2",
     "Not stored: # of Digits To Show \"x\": not a number; it takes a whole number of at most 2 "
     "digits.",
     "QtyTxt", "How many"},
    {"letters for a border", "Customize", "TableBord", "abc", "1",
     "Not stored: Border Width \"abc\": not a number; it takes a whole number of at most 3 "
     "digits.",
     "QtyTxt", "How many"},
    {"a number too wide", "Customize 2", "TOTBORDER", "99999", "0",
     "Not stored: Border Width \"99999\": it takes a whole number of at most 3 digits.",
     "TotalsTxt", "Sums"},
    {"letters for the next order number", "Tulvar", "ORDERNO", "abc", "001000",
     "Not stored: Next Order Number \"abc\": not a number; it takes a whole number of at most 10 "
     "digits.",
     "TITLETEXT", "Our Cart"},
    {"the memo end mark", "Customize 2", "MENU", std::string("menu\x1a") + "end", "",
     "Not stored: Menu HTML \"menu[0x1A]end\": it takes no control characters (this holds the "
     "byte 0x1A).",
     "TotalsTxt", "Sums"},
    {"a character outside Windows-1252", "General", "Name", "Shop &#26481;", "",
     "Not stored: Name \"Shop &amp;#26481;\": it takes only characters of the Windows-1252 code "
     "page (the browser sent &amp;#26481; for one it lacks).",
     "Fax", "555-0199"},
    {"a control character in a line", "General", "City",
     "Spring\x01"
     "field",
     "",
     "Not stored: City/State/Zip \"Spring[0x01]field\": it takes no control characters (this "
     "holds the byte 0x01).",
     "Fax", "555-0199"},
    {"a tax rate in per cent", kTaxCaption, "TaxRate", "7.25", "0",
     "Not stored: Flat Tax Rate \"7.25\": a tax rate is entered in decimal form: enter 7.25 % as "
     "0.0725.",
     "BaseTaxOn", "Country"},
    {"a secure domain with its scheme", "Tulvar", "SecDomain", "https://secure.example.com", "",
     "Not stored: Secure Domain Name \"https://secure.example.com\": the secure domain name is "
     "given without http:// or https:// and without a directory",
     "TITLETEXT", "Our Cart"},
    {"a CGI directory without its slashes", "Tulvar", "SecCGIDir", "cgi-bin", "",
     "Not stored: Secure CGI Directory \"cgi-bin\": the CGI directory starts and ends with a "
     "forward slash",
     "TITLETEXT", "Our Cart"},
};

class RefusedField : public EditorTest, public ::testing::WithParamInterface<RefusedCase> {};

// Checks the column's starting value, then takes the form as the tab drew it. It changes the
// refused field and one other field, presses save, and expects the notice. The refused column must
// be unchanged, the other field stored, and the page must still say the tab was saved, because one
// field did change.
TEST_P(RefusedField, IsNamedAndLeftAsStoredWhileTheOtherFieldsAreStored) {
  const RefusedCase& c = GetParam();
  ASSERT_EQ(ClientRow("client", {c.field})[c.field], c.stored);
  // Starting from the drawn form means every other field of the tab posts its shown value, as a
  // browser would.
  const Form form = With(With(FormOf(Open(c.tab)), c.field, c.typed), c.other, c.other_value);
  const std::string page = Post("/LoadTab", PressingSave(form));
  EXPECT_TRUE(Has(page, c.notice)) << page;
  const Row row = ClientRow("client", {c.field, c.other});
  EXPECT_EQ(row.at(c.field), c.stored);
  EXPECT_EQ(row.at(c.other), c.other_value);
  EXPECT_TRUE(Has(page, " tab saved.")) << page;
}

// One test per entry of kRefused, each named by the gtest index and printed by its what text.
INSTANTIATE_TEST_SUITE_P(EditorTabs, RefusedField, ::testing::ValuesIn(kRefused));

// Values that follow the secure address rules: a bare host name, and a directory with a slash at
// each end.
TEST_F(EditorTest, TheSecureAddressesTheirRulesAllowAreStored) {
  Save("Tulvar", {{"SecDomain", "secure.example.com"}, {"SecCGIDir", "/cgi-bin/"}});
  const Row row = ClientRow("client", {"SecDomain", "SecCGIDir"});
  EXPECT_EQ(row.at("SecDomain"), "secure.example.com");
  EXPECT_EQ(row.at("SecCGIDir"), "/cgi-bin/");
}

// " 3 " is stored as 3 without its blanks, an empty field as 0, and "+2" as 2.
TEST_F(EditorTest, NumbersWithBlanksAroundThemAreTaken) {
  Save("Customize", {{"Digits", " 3 "}, {"TableBord", ""}, {"Cellspacin", "+2"}});
  EXPECT_EQ(ClientRow("client", {"Digits", "TableBord", "Cellspacin"}),
            (Row{{"code", "ACME"}, {"Digits", "3"}, {"TableBord", "0"}, {"Cellspacin", "2"}}));
}

// The drawn form posted unchanged reports nothing to save. Changing Fax reports the tab saved, and
// no "Nothing to save" appears.
TEST_F(EditorTest, EverySaveSaysWhetherItStoredSomething) {
  const Form drawn = FormOf(Open("    General     "));
  EXPECT_TRUE(Has(Post("/LoadTab", PressingSave(drawn)), "Nothing to save on the General tab."));
  const std::string page = Post("/LoadTab", PressingSave(With(drawn, "Fax", "555-0100")));
  EXPECT_TRUE(Has(page, "General tab saved."));
  EXPECT_FALSE(Has(page, "Nothing to save"));
  // Switching tabs saves the one that was on screen, and says so too.
  EXPECT_TRUE(Has(Post("/LoadTab", Pressing(FormOf(Open("Customize")), "TabName", "Tulvar")),
                  "Nothing to save on the Customize tab."));
}

// A new client's row has logical and number columns that hold blanks; a save of a tab writes
// what its page showed for its own, and the columns of other tabs stay as they are.
TEST_F(EditorTest, ASaveLeavesNoBlankColumnOfItsTab) {
  // Opens the databases directly and lists the logical and number columns of ACME's client row
  // whose raw bytes are all blanks. The code is checked again inside the loop, and fields are read
  // by index from 1 through the count.
  auto blanks = [&] {
    std::vector<std::string> blank;
    cart::DatabaseSession session;
    session.OpenDatabases(DataDir());
    engine::CBRecordset rs =
        session.Database().OpenRecordset("select * from client where code = \"ACME\"");
    for (; !rs.Eof(); rs.MoveNext()) {
      if (rs.Text("code") != "ACME") continue;
      for (int j = 1; j <= engine::d4numFields(rs.DataHandle); ++j) {
        engine::FIELD4* f = engine::d4fieldJ(rs.DataHandle, j);
        const std::string raw(engine::f4ptr(f), engine::f4len_v(f));
        const int type = engine::f4type(f);
        // find_first_not_of(' ') gives npos when every byte is a blank, and also when the field is
        // empty.
        if ((type == 'L' || type == 'N') && raw.find_first_not_of(' ') == std::string::npos) {
          blank.emplace_back(engine::f4name(f));
        }
      }
    }
    return blank;
  };
  const std::vector<std::string> before = blanks();
  // The test only means something if a new client does start with some blank columns.
  ASSERT_FALSE(before.empty());
  // Saves every plain tab exactly as drawn. Captions are given with and without their blanks.
  for (const char* tab :
       {"    General     ", "Tulvar", "Customize", "Customize 2", "     Orders      "}) {
    Post("/LoadTab", PressingSave(FormOf(Open(tab))));
  }
  const std::vector<std::string> after = blanks();
  // Fewer blank columns are required, not none: columns of tabs that were not saved may stay
  // blank.
  EXPECT_LT(after.size(), before.size()) << ::testing::PrintToString(after);
  // Each listed column must have been written by its tab's save.
  for (const std::string& column : after) {
    for (const char* plain :
         {"LOCAL",      "USEOPTIONS", "USEPARTNO",  "TITLESBOLD", "TITLESITAL",
          "USEBGCOLOR", "LISTBOLD",   "LISTITALIC", "DS_AFTER",   "TOTALSBOLD",
          "TOTALSITAL", "SENDMAIL",   "EMAILCONF",  "OMITCC",     "REMEMBER",
          "POSTREQ",    "SECURE",     "DIGITS",     "TABLEBORD",  "TOTBORDER"}) {
      EXPECT_NE(column, plain) << "still blank after its tab's save";
    }
  }
}

// The grids name the row they refuse, keep its stored row and store the others.
TEST_F(EditorTest, TheTaxGridNamesTheRowItRefusesAndTheRowARateOf0Removes) {
  // Two rows to start from: NY at 0.05 and CA at 0.06.
  Save("Tax", {{"TaxGridSize", "2"},
               {"State1", "NY"},
               {"TaxRate1", "0.05"},
               {"State2", "CA"},
               {"TaxRate2", "0.06"}});
  const Form drawn = FormOf(Open(kTaxCaption));
  // Row 1 gets a rate in per cent, and a third row TX is added. Row 1 is refused and named by its
  // number. NY keeps 0.05, CA is untouched and TX is stored, in that order.
  std::string page =
      Post("/LoadTab", PressingSave(With(With(With(drawn, "TaxRate1", "8.875"), "State3", "TX"),
                                         "TaxRate3", "0.0625")));
  EXPECT_TRUE(Has(page,
                  "Not stored: Tax grid row 1, Tax Rate \"8.875\": a tax rate is entered "
                  "in decimal form: enter 8.875 % as 0.08875."))
      << page;
  EXPECT_EQ(ClientRows("tax", {"state", "taxrate"}),
            (std::vector<Row>{{{"state", "NY"}, {"taxrate", "0.05"}},
                              {{"state", "CA"}, {"taxrate", "0.06"}},
                              {{"state", "TX"}, {"taxrate", "0.0625"}}}));

  // A rate of 0 on row 2 removes CA, and the page names the row and its state. NY and TX remain.
  page = Post("/LoadTab", PressingSave(With(FormOf(Open(kTaxCaption)), "TaxRate2", "0")));
  EXPECT_TRUE(Has(page, "Tax grid row 2 (CA): a rate of 0 removes the row, so it is not kept."))
      << page;
  EXPECT_EQ(ClientRows("tax", {"state"}), (std::vector<Row>{{{"state", "NY"}}, {{"state", "TX"}}}));
}

class ShippingChecks : public EditorTest {
 protected:
  // Adds the type Ground, then saves its name, a markup of 10 and a grid of two rates (0–10 at 5,
  // 10–20 at 7.5).
  ShippingChecks() {
    PostShipping({{"NewShipType", "Ground"}, {"ShipTypeAction", "Add Type"}});
    PostShipping({{"LastType", "Ground"},
                  {"ShipName", "Ground"},
                  {"MarkUpPerc", "10"},
                  {"ShippingGridSize", "2"},
                  {"from1", "0"},
                  {"to1", "10"},
                  {"value1", "5"},
                  {"from2", "10"},
                  {"to2", "20"},
                  {"value2", "7.5"}});
  }
  std::vector<Row> Grid() { return ClientRows("shipping", {"shipname", "From", "To", "Value"}); }
  static Row GridRow(const char* name, const char* from, const char* to, const char* value) {
    return {{"shipname", name}, {"From", from}, {"To", to}, {"Value", value}};
  }
};

// A decimal comma, letters in a From cell and letters in the markup are each named in their own
// notice. Both grid rows and the markup keep their stored values, while Desc is stored.
TEST_F(ShippingChecks, ACellThatIsNoNumberKeepsItsRowAndTheRestIsStored) {
  const std::string page =
      Post("/LoadTab",
           PressingSave(With(
               With(With(With(FormOf(Open(kShippingCaption)), "value1", "5,95"), "from2", "abc"),
                    "MarkUpPerc", "ten"),
               "Desc", "By road")));
  EXPECT_TRUE(Has(page, "Not stored: Shipping grid row 1, Charge \"5,95\": not a number")) << page;
  EXPECT_TRUE(Has(page, "Not stored: Shipping grid row 2, From \"abc\": not a number"));
  EXPECT_TRUE(Has(page, "Not stored: Mark Up % \"ten\": not a number"));
  EXPECT_EQ(Grid(), (std::vector<Row>{GridRow("Ground", "0", "10", "5"),
                                      GridRow("Ground", "10", "20", "7.5")}));
  EXPECT_EQ(ClientRow("shiptype", {"MarkUpPerc", "Desc"}),
            (Row{{"code", "ACME"}, {"MarkUpPerc", "10"}, {"Desc", "By road"}}));
}

TEST_F(ShippingChecks, ATypeNeedsANameOfItsOwn) {
  PostShipping({{"NewShipType", "Air"}, {"ShipTypeAction", "Add Type"}});
  // " ground " is refused as a copy of Ground once its blanks are dropped and case is ignored. The
  // notice names the stored type. An empty name is refused too.
  std::string page = PostShipping({{"NewShipType", " ground "}, {"ShipTypeAction", "Add Type"}});
  EXPECT_TRUE(Has(page,
                  "No shipping type added: there is already a shipping type named "
                  "\"Ground\"."))
      << page;
  page = PostShipping({{"NewShipType", ""}, {"ShipTypeAction", "Add Type"}});
  EXPECT_TRUE(Has(page, "No shipping type added: a new shipping type needs a name."));

  // On the Shipping tab, renaming the type on screen to an empty name or to "Air" is refused. The
  // two types and the two grid rows stay as they were.
  const Form drawn = FormOf(Open(kShippingCaption));
  page = Post("/LoadTab", PressingSave(With(drawn, "ShipName", "")));
  EXPECT_TRUE(Has(page, "Not stored: Name \"\": a shipping type needs a name.")) << page;
  page = Post("/LoadTab", PressingSave(With(drawn, "ShipName", "Air")));
  EXPECT_TRUE(
      Has(page, "Not stored: Name \"Air\": there is already a shipping type of that name."));
  EXPECT_EQ(Rows("shiptype", {"shipname"}),
            (std::vector<Row>{{{"shipname", "Ground"}}, {{"shipname", "Air"}}}));
  EXPECT_EQ(Grid().size(), 2u);
}

TEST_F(ShippingChecks, DeletingATypeAsksFirstThenTakesItsGridAlong) {
  const Form drawn = FormOf(Open(kShippingCaption));
  // The drawn form carries LastType, naming the type on screen, which is the one a delete takes.
  EXPECT_TRUE(Has(FieldOf(drawn, "LastType"), "Ground"));
  // A browser without script posts the button alone: the question, nothing deleted.
  std::string page = Post("/LoadTab", Pressing(drawn, "ShipTypeAction", "Delete Type"));
  EXPECT_TRUE(Has(page, "Delete Shipping Type \"Ground\"?")) << page;
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"ConfirmDelete\" value=\"Yes\">"));
  EXPECT_EQ(Grid().size(), 2u);

  // Confirmed (by the script, or the question page's own button).
  page = Post("/LoadTab",
              Pressing(With(drawn, "ConfirmDelete", "Yes"), "ShipTypeAction", "Delete Type"));
  EXPECT_TRUE(Has(page, "Shipping type \"Ground\" deleted with 2 rates.")) << page;
  EXPECT_TRUE(Has(page, "Shipping tab saved."));
  EXPECT_TRUE(Rows("shiptype", {"shipname"}).empty());
  EXPECT_TRUE(Grid().empty());
}

// The payment items' numbers: the order and the width of an item are whole numbers.
TEST_F(EditorTest, APaymentItemWithAnOrderOrWidthThatIsNoNumberIsNotStored) {
  // Payment items are tilde-separated, with the order in the fourth part and the width in the
  // sixth. "first" is not a whole number, so B_FName must stay exactly as stored. B_LName must
  // read with width 30 where -3 was typed. B_Email is stored as typed.
  const std::string stored = ClientRow("payment", {"B_FName"})["B_FName"];
  const std::string page =
      Save("Payment", {{"PaymentTabToSave", "Billing Information"},
                       {"B_FName", "FName~Yes~Yes~first~First Name~30~-1~Arial,Helvetica~~No~No~~"},
                       {"B_LName", "LName~Yes~Yes~3~Last Name~-3~-1~Arial,Helvetica~~No~No~~"},
                       {"B_Email", "Email~Yes~Yes~13~Mail~30~-1~Arial,Helvetica~~No~No~~"}});
  EXPECT_TRUE(Has(page,
                  "Not stored: First Name, Order \"first\": it takes a whole number of 0 "
                  "or more."))
      << page;
  EXPECT_TRUE(Has(page, "Not stored: Last Name, Width \"-3\""));
  const Row row = ClientRow("payment", {"B_FName", "B_LName", "B_Email"});
  EXPECT_EQ(row.at("B_FName"), stored);
  EXPECT_EQ(row.at("B_LName"), "LName~Yes~Yes~3~Last Name~30~-1~Arial,Helvetica~~No~No~~");
  EXPECT_EQ(row.at("B_Email"), "Email~Yes~Yes~13~Mail~30~-1~Arial,Helvetica~~No~No~~");
}

// The first client of an installation is added on the form of an empty client list, which
// names no tab: the editor opens on General, as it does for every later client.
using FirstClient = AdminCgiTest;

// Creates the first client through AddClient with the admin password. The reply must be the
// General tab's form (Name and Drawn), with no "TabName = " text on it.
TEST_F(FirstClient, OpensTheEditorOnGeneral) {
  SetAdminPassword("admin");
  const std::string page = Post("/AddClient", {{"AdminPassword", Setting("AdminPassword")},
                                               {"Step", "Create"},
                                               {"NewClient", "FIRST"},
                                               {"Password1", "pw"},
                                               {"Password2", "pw"}});
  EXPECT_TRUE(Has(page, "name=\"Name\"")) << page;
  EXPECT_TRUE(Has(page, "name=\"Drawn\""));
  EXPECT_FALSE(Has(page, "TabName = "));
}

}  // namespace
}  // namespace tvr::admin::testing
