// The Tax tab: its settings, its grid over table tax, and the grid's save.
#include <string>

#include "admin/editor_fixture.h"

namespace tvr::admin::testing {
namespace {

// The grid row n as the page writes it.
std::string GridRow(int n, const std::string& state, const std::string& rate, bool ship,
                    const std::string& state_width = "30", const std::string& rate_width = "8") {
  // Row n written the way the page draws it, including its CRLF line breaks. The widths default to
  // the maxlengths of state 30 and rate 8, and a checked tax-shipping box adds "checked " before
  // the type.
  const std::string s = std::to_string(n);
  return "<tr><td><input type=text size=20 name=\"State" + s +
         "\" aria-label=\"State/Province/Country " + s + "\" value=\"" + state + "\" maxlength=\"" +
         state_width + "\"></td>\r\n<td><input type=text size=10 name=\"TaxRate" + s +
         "\" aria-label=\"Tax Rate " + s + "\" value=\"" + rate + "\" maxlength=\"" + rate_width +
         "\"></td>\r\n<td><input " + (ship ? "checked " : "") + "type=checkbox name=\"TaxShip" + s +
         "\" aria-label=\"Tax Shipping " + s + "\" value=\"Y\"></td>";
}

// Reads the client's rows of table tax back with their state, rate and tax-shipping flag.
class TaxTabTest : public EditorTest {
 protected:
  std::vector<Row> TaxRows() { return ClientRows("tax", {"state", "taxrate", "TaxShip"}); }
};

// With no stored rows the grid has exactly five empty rows with rate "0" and no sixth. TaxGridSize
// says 5, the help cell is absent, and the base of the tax defaults to State.
TEST_F(TaxTabTest, AClientWithoutRowsGetsFiveEmptyRowsAndNoHelp) {
  const std::string page = Open("Tax");
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(Has(page, GridRow(n, "", "0", false))) << n;
  EXPECT_FALSE(Has(page, "name=\"State6\""));
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"TaxGridSize\" value=\"5\">"));
  EXPECT_FALSE(Has(page, "To add or edit items"));
  EXPECT_TRUE(Has(page, "<option value=\"State\" SELECTED>State<option value=\"Country\">Country"));
}

// Covers how posted values are stored. Lower-case "g" is stored as posted but still checks the "G"
// radio. "Y" becomes True, and a box left unposted becomes False. "0.1250" comes back as 0.125.
// Row 3, with an empty state, is not stored.
TEST_F(TaxTabTest, SettingsAndNewRowsAreStoredAndShown) {
  std::string page = Save("Tax", {{"TaxType", "g"},
                                  {"TaxRate", "0.1250"},
                                  {"BaseTaxOn", "Country"},
                                  {"DefaultTax", "Y"},
                                  {"TaxGridSize", "3"},
                                  {"State1", "IL"},
                                  {"TaxRate1", "0.0625"},
                                  {"TaxShip1", "Y"},
                                  {"State2", "CA"},
                                  {"TaxRate2", "0.0725"},
                                  {"State3", ""},
                                  {"TaxRate3", "0"}});
  // The client's own TaxShip was never posted, so it is stored as False.
  EXPECT_EQ(ClientRow("client", {"taxtype", "TaxRate", "BaseTaxOn", "DefaultTax", "TaxShip"}),
            (Row{{"code", "ACME"},
                 {"taxtype", "g"},
                 {"TaxRate", "0.125"},
                 {"BaseTaxOn", "Country"},
                 {"DefaultTax", "True"},
                 {"TaxShip", "False"}}));
  EXPECT_EQ(TaxRows(),
            (std::vector<Row>{{{"state", "IL"}, {"taxrate", "0.0625"}, {"TaxShip", "True"}},
                              {{"state", "CA"}, {"taxrate", "0.0725"}, {"TaxShip", "False"}}}));
  EXPECT_TRUE(
      Has(page,
          "<input type=radio name=\"TaxType\" value=\"G\"CHECKED aria-label=\"Tax Type: Use "
          "Tax Grid Only\">Use Tax Grid Only<br>"));
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"TaxType\" value=\"F\" aria-label=\"Tax Type: Use Flat "
                  "Tax Only\">Use Flat Tax Only<br>"));
  EXPECT_TRUE(
      Has(page, "name=\"TaxRate\" value=\"0.125\" maxlength=\"10\" aria-label=\"Flat Tax Rate\">"));
  EXPECT_TRUE(Has(page, "<option value=\"State\">State<option value=\"Country\" SELECTED>Country"));
  // The help cell follows the first stored row only.
  EXPECT_TRUE(Has(page, GridRow(1, "IL", "0.0625", true) +
                            "\r\n<td rowspan=50 valign=top><font size=-1 face=Arial,Helvetica>"));
  EXPECT_TRUE(Has(page, GridRow(2, "CA", "0.0725", false)));
  EXPECT_TRUE(Has(page, GridRow(3, "", "0", false)));
  // Two stored rows plus five empty ones give a grid size of 7.
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"TaxGridSize\" value=\"7\">"));
  // Equal first and last positions mean the help text appears at most once on the page.
  EXPECT_EQ(page.find("To add or edit items"), page.rfind("To add or edit items"));
}

// Grid rows map to stored rows by position. Clearing row 1's state deletes IL, and row 2 keeps CA.
// NY is appended, while TX, with rate 0, is not stored.
TEST_F(TaxTabTest, ClearedRowsAreDeletedAndNewOnesAppended) {
  for (const char* state : {"IL", "CA"}) {
    AppendRow("tax", {{"code", "ACME"}, {"state", state}, {"taxrate", "0.05"}});
  }
  Save("Tax", {{"TaxGridSize", "7"},
               {"State1", ""},
               {"TaxRate1", "0.05"},
               {"State2", "CA"},
               {"TaxRate2", "0.05"},
               {"State3", "NY"},
               {"TaxRate3", "0.04"},
               {"State4", "TX"},
               {"TaxRate4", "0"}});
  EXPECT_EQ(TaxRows(),
            (std::vector<Row>{{{"state", "CA"}, {"taxrate", "0.05"}, {"TaxShip", "False"}},
                              {{"state", "NY"}, {"taxrate", "0.04"}, {"TaxShip", "False"}}}));
}

// A rate the grid cannot take is named with its row; that row is not stored and the rest of
// the save is.
TEST_F(TaxTabTest, ARateTheGridCannotTakeIsNamedAndTheRestStored) {
  // The single stored IL row sits at place 1, so WI replaces it. MN's rate is rejected, and only
  // WI remains.
  AppendRow("tax", {{"code", "ACME"}, {"state", "IL"}, {"taxrate", "0.05"}});
  const std::string page = Save("Tax", {{"TaxType", "F"},
                                        {"TaxGridSize", "2"},
                                        {"State1", "WI"},
                                        {"TaxRate1", "0.06"},
                                        {"State2", "MN"},
                                        {"TaxRate2", "1000"}});
  // The message names the row and the raw value, and shows the rate in decimal form: 1000 % is 10.
  EXPECT_TRUE(Has(page,
                  "Not stored: Tax grid row 2, Tax Rate \"1000\": a tax rate is entered in "
                  "decimal form: enter 1000 % as 10."))
      << page;
  // A rejected grid row does not stop the settings of the same save: TaxType "F" is still stored.
  EXPECT_EQ(ClientRow("client", {"taxtype"})["taxtype"], "F");
  EXPECT_EQ(TaxRows(),
            (std::vector<Row>{{{"state", "WI"}, {"taxrate", "0.06"}, {"TaxShip", "False"}}}));
}

}  // namespace
}  // namespace tvr::admin::testing
