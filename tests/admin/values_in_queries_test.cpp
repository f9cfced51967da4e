// Request values that reach a query stay values: a shipping type whose name holds a keyword of
// the query language is found, edited and emptied like any other, and a key field holding a
// control character is refused with a plain page instead of ending in a query error.
#include <string>

#include "admin/editor_fixture.h"

namespace tvr::admin::testing {
namespace {

class ValuesInQueriesTest : public EditorTest {
 protected:
  std::vector<Row> Grid() { return ClientRows("shipping", {"shipname", "From", "To", "Value"}); }
  // The Shipping tab saved with one grid row for the type `name`.
  std::string SaveGrid(const std::string& name, const std::string& to, const std::string& value) {
    return PostShipping({{"LastType", name},
                         {"ShipName", name},
                         {"ShippingGridSize", "6"},
                         {"from1", "0"},
                         {"to1", to},
                         {"value1", value}});
  }
};

TEST_F(ValuesInQueriesTest, ShippingTypeNamedWithQueryWordsIsFoundEditedAndEmptied) {
  for (const std::string name : {"Land or Sea", "Air and Not Sea", "Fast = Dear"}) {
    SCOPED_TRACE(name);
    PostShipping({{"NewShipType", name}, {"ShipTypeAction", "Add Type"}});
    std::string page = SaveGrid(name, "10", "5");
    EXPECT_TRUE(Has(page, "name=\"value1\" aria-label=\"Charge 1\" value=\"5\"")) << page;
    EXPECT_EQ(
        Grid(),
        (std::vector<Row>{{{"shipname", name}, {"From", "0"}, {"To", "10"}, {"Value", "5"}}}));

    // The row drawn is the row stored: a change replaces it, zeros delete it.
    page = SaveGrid(name, "12", "6");
    EXPECT_TRUE(Has(page, "name=\"value1\" aria-label=\"Charge 1\" value=\"6\"")) << page;
    EXPECT_EQ(
        Grid(),
        (std::vector<Row>{{{"shipname", name}, {"From", "0"}, {"To", "12"}, {"Value", "6"}}}));
    SaveGrid(name, "0", "0");
    EXPECT_TRUE(Grid().empty());
  }
}

TEST_F(ValuesInQueriesTest, KeyFieldWithAControlCharacterIsRefusedPlainly) {
  AppendRow("orders", {{"code", "ACME"}, {"orderno", "1001"}});
  const Form admin = {{"AdminPassword", Setting("AdminPassword")}};
  struct Case {
    const char* field;
    Form form;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"Client", {{"Client", "ACME" + nul}, {"ClientPassword", Encoded("SECRET")}}},
      {"Client", {{"Client", nul + "ACME"}, {"TabName", "Shipping"}}},
      {"Client", {{"Client", "AC\x01ME"}, {"ClientPassword", Encoded("SECRET")}}},
      {"DeleteClient",
       {{"Action", "Delete Orders Now"},
        {"DeleteClient", "ACME" + nul},
        {"DeleteAll", "Y"},
        {"ConfirmDelete", "Y"},
        admin[0]}},
      {"LogClient", {{"Action", "Show Log File"}, {"LogClient", "AC\x7f"}, admin[0]}},
      {"OrderNo",
       {{"Action", "LoadOrders"},
        {"Client", "ACME"},
        {"ClientPassword", Encoded("SECRET")},
        {"OrderNo", "1001" + nul},
        {"OrderAction", "Delete Order"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string page = Post("/LoadTab", c.form);
    EXPECT_TRUE(Has(page, "<b>Request Refused</b>")) << page;
    EXPECT_TRUE(Has(page, "The field \"" + std::string(c.field) + "\" holds a control character"))
        << page;
    EXPECT_FALSE(Has(page, "Error Number")) << page;
    EXPECT_FALSE(Has(page, "CGI Information")) << page;
  }
  EXPECT_EQ(Rows("orders", {"orderno"}).size(), 1u);
}

}  // namespace
}  // namespace tvr::admin::testing
