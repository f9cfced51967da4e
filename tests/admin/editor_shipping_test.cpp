// The Shipping tab: adding a shipping type, its settings, its grid and renaming it.
#include <string>

#include "admin/editor_fixture.h"

namespace tvr::admin::testing {
namespace {

// Reads the client's shipping types and their grid rows back through ClientRows, each with just
// the columns the tests compare, so the checks see what the Shipping tab stored.
class ShippingTabTest : public EditorTest {
 protected:
  std::vector<Row> Types() {
    return ClientRows("shiptype", {"shipname", "ShipType", "unit", "OtherValue", "MarkUpPerc"});
  }
  std::vector<Row> Grid() { return ClientRows("shipping", {"shipname", "From", "To", "Value"}); }
};

// The tab starts with no types and no grid; adding a type stores it and opens an empty grid; a
// save stores its values and the grid rows; a later save renames the type and edits the grid by
// position.
TEST_F(ShippingTabTest, TypesAreAddedThenEditedWithTheirGrid) {
  std::string page = Open("    Shipping   ");
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"TabName\" value=\"Shipping\">"));
  EXPECT_TRUE(Has(page, "no shipping types yet"));
  EXPECT_FALSE(Has(page, "ShippingGridSize"));

  // The name is posted with spaces around it and is stored as "Ground", so the added name is
  // trimmed.
  page = PostShipping({{"NewShipType", " Ground "}, {"ShipTypeAction", "Add Type"}});
  EXPECT_EQ(Types().size(), 1u);
  EXPECT_EQ(Types()[0]["shipname"], "Ground");
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"LastType\" value=\"Ground\">")) << page;
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"ShippingGridSize\" value=\"5\">"));

  // LastType names the type being edited. Row 3 holds only zeros, so it is not stored and only two
  // grid rows come back.
  page = PostShipping({{"LastType", "Ground"},
                       {"ShipName", "Ground"},
                       {"ShipType", "Weight"},
                       {"Unit", "lb"},
                       {"OtherValue", "2.50"},
                       {"MarkUpPerc", "10"},
                       {"ShippingGridSize", "5"},
                       {"from1", "0"},
                       {"to1", "10"},
                       {"value1", "5"},
                       {"from2", "10"},
                       {"to2", "20"},
                       {"value2", "7.50"},
                       {"from3", "0"},
                       {"to3", "0"},
                       {"value3", "0"}});
  // Numbers come back in their shortest form: "2.50" is stored and read as 2.5, "7.50" as 7.5.
  EXPECT_EQ(Types(), (std::vector<Row>{{{"shipname", "Ground"},
                                        {"ShipType", "Weight"},
                                        {"unit", "lb"},
                                        {"OtherValue", "2.5"},
                                        {"MarkUpPerc", "10"}}}));
  EXPECT_EQ(Grid(), (std::vector<Row>{
                        {{"shipname", "Ground"}, {"From", "0"}, {"To", "10"}, {"Value", "5"}},
                        {{"shipname", "Ground"}, {"From", "10"}, {"To", "20"}, {"Value", "7.5"}}}));
  EXPECT_TRUE(Has(page, "name=\"value2\" aria-label=\"Charge 2\" value=\"7.5\""));
  EXPECT_TRUE(Has(page, "name=\"OtherValue\" value=\"2.5\""));
  // The grid is redrawn with the stored rows followed by empty rows: here 2 stored rows give a
  // size of 7, just as no type gave 5 earlier.
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"ShippingGridSize\" value=\"7\">"));

  // A row of zeros deletes the stored row at its place; renaming renames the visited rows.
  PostShipping({{"LastType", "Ground"},
                {"ShipName", "Road"},
                {"ShippingGridSize", "7"},
                {"from1", "0"},
                {"to1", "0"},
                {"value1", "0"},
                {"from2", "10"},
                {"to2", "20"},
                {"value2", "8"}});
  // ShipName differs from LastType, so "Ground" becomes "Road" in both tables. Row 1 of zeros
  // removes the stored 0 to 10 row, and row 2 replaces 7.5 with 8.
  EXPECT_EQ(Types()[0]["shipname"], "Road");
  EXPECT_EQ(
      Grid(),
      (std::vector<Row>{{{"shipname", "Road"}, {"From", "10"}, {"To", "20"}, {"Value", "8"}}}));
}

// The first type is preselected in the list. A name with quotes is escaped as &quot; in the option
// and in the hidden LastType, yet Show Type finds it by the unescaped name.
TEST_F(ShippingTabTest, ChoosingAnotherTypeShowsIt) {
  AppendRow("shiptype", {{"code", "ACME"}, {"shipname", "Air"}});
  AppendRow("shiptype", {{"code", "ACME"}, {"shipname", "Sea \"slow\""}});
  std::string page = Open("Shipping");
  EXPECT_TRUE(
      Has(page, "<option SELECTED value=\"Air\">Air<option value=\"Sea &quot;slow&quot;\">"));
  page = PostShipping({{"ShipTypeAction", "Show Type"}, {"ShowShipType", "Sea \"slow\""}});
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"LastType\" value=\"Sea &quot;slow&quot;\">"));
}

}  // namespace
}  // namespace tvr::admin::testing
