// The plain tabs of the client editor (General, Tulvar, Customize, Customize 2, Orders): their
// pages and the round trip of every field through the save.
#include <ostream>
#include <string>

#include "admin/editor_fixture.h"
#include "cart/cart_schema.h"
#include "gateway/html_escape.h"
#include "tabs/tab_fields.h"

namespace tvr::admin::testing {
namespace {

// Saves General and then opens it again. The name holds quotes and angle brackets, so the page
// must show it as entities. Local is saved as "Y", so its box must come back ticked.
TEST_F(EditorTest, GeneralTabShowsItsFieldsInTheirCells) {
  Save("General", {{"Name", "Acme \"Best\" <Shop>"},
                   {"City", "Springfield"},
                   {"State", "IL"},
                   {"Zip", "62701"},
                   {"Phone", "555-1"},
                   {"Fax", "555-2"},
                   {"Local", "Y"}});
  // The tab is opened by its caption with the blanks around it, while Save above was given the
  // bare name "General".
  const std::string page = Open("    General     ");
  EXPECT_TRUE(Has(page, "<table border=0 cellspacing=1 cellpadding=0>\r\n"));
  // The Name cell escapes the value for an attribute (&quot;, &lt;, &gt;), caps it at 60
  // characters and ends its line with CRLF.
  EXPECT_TRUE(Has(page,
                  "<tr><td><font size=-1 face=\"Arial,Helvetica\">Name</font></td><td><input "
                  "type=text size=30 name=\"Name\" value=\"Acme &quot;Best&quot; &lt;Shop&gt;\" "
                  "maxlength=\"60\" aria-label=\"Name\"></td>\r\n"))
      << page;
  // City, State and Zip share one cell, and each input has its own size and maxlength (40, 20 and
  // 15).
  EXPECT_TRUE(
      Has(page,
          "City/State/Zip</font></td><td><input type=text size=30 name=\"City\" "
          "value=\"Springfield\" maxlength=\"40\" aria-label=\"City/State/Zip\"> <input type=text "
          "size=4 name=\"State\" value=\"IL\" maxlength=\"20\" aria-label=\"State\"> <input "
          "type=text size=10 name=\"Zip\" value=\"62701\" maxlength=\"15\" "
          "aria-label=\"Zip\"></td>"));
  EXPECT_TRUE(Has(page,
                  "value=\"555-1\" maxlength=\"25\" aria-label=\"Phone\"> <font size=-1 "
                  "face=\"Arial,Helvetica\">Fax</font> <input type=text size=15 "
                  "name=\"Fax\""));
  // The box is CHECKED because "Local" was saved as "Y".
  EXPECT_TRUE(
      Has(page,
          "<tr><td>&nbsp;</td><td><input type=checkbox name=\"Local\" value=\"Y\" "
          "CHECKED aria-label=\"Local Numbers\"><font size=-1 face=\"Arial,Helvetica\">Local "
          "Numbers</font>"));
  // No unescaped copy of the name may appear anywhere on the page, in a cell or outside one.
  EXPECT_FALSE(Has(page, "<Shop>"));
}

// Nothing is saved first, so this is a new client's Tulvar tab. The order number shows as six
// digits (001000), Use Options is ticked, Secure is unticked and SecDomain is empty.
TEST_F(EditorTest, TulvarTabShowsTheSecureBoxAndAnOrderNumberOfSixDigits) {
  const std::string page = Open("Tulvar");
  EXPECT_TRUE(Has(page,
                  "<font size=-1 face=\"Arial,Helvetica\">\"Send Secure\" Button "
                  "Text</font></td><td colspan=2><input type=text size=40 "
                  "name=\"SENDSECBT\" value=\"Send Order (Secure)\""));
  EXPECT_TRUE(Has(page,
                  "name=\"ORDERNO\" value=\"001000\" maxlength=\"10\" "
                  "aria-label=\"Next Order Number\">"));
  EXPECT_TRUE(Has(page,
                  "<input type=checkbox name=\"UseOptions\" value=\"Y\" CHECKED "
                  "aria-label=\"Use Options\">"));
  EXPECT_TRUE(Has(page,
                  "  <tr><td><input type=checkbox name=\"SECURE\" value=\"Y\" "
                  "aria-label=\"Use Secure Transactions\">"));
  EXPECT_TRUE(Has(page, "  <tr><td><input type=text size=40 name=\"SecDomain\" value=\"\""));
  EXPECT_TRUE(Has(page, "<td colspan=2 align=left>"));
}

// A value for every field of a plain tab, chosen by the column's type, and what the table and
// the next page then hold.
struct Posted {
  std::string form;   // what the form sends ("" for an unticked box: the field is left out)
  std::string table;  // what the table holds afterwards, as text
  std::string shown;  // what the next page shows of it
};

// The caller passes i counting from 1, one step per field of a tab. An 'L' column with an odd i
// posts "Y" and expects "True" and CHECKED. An even i posts nothing and expects "False", with
// value="Y" followed directly by aria-label, so no CHECKED in between.
Posted ValueFor(const cart::ColumnDef& column, int i) {
  const std::string n = std::to_string(i);
  switch (column.type) {
    case 'L':
      return i % 2 ? Posted{"Y", "True", " CHECKED aria-label="}
                   : Posted{"", "False", "\" value=\"Y\" aria-label="};
    // A column with decimals gets "12.50", which is stored and shown as "12.5". A whole-number
    // column gets " 7 ", which is stored as "7" once the blanks are dropped.
    case 'N':
      // Blanks around a number are dropped; only the decimals it needs are shown.
      return column.decimals > 0 ? Posted{"12.50", "12.5", "value=\"12.5\""}
                                 : Posted{" 7 ", "7", "value=\"7\""};
    case 'M': {
      // The memo has a tag, CRLF line ends, quotes and an ampersand. It is stored byte for byte,
      // and the page must show it textarea-escaped between '>' and "</textarea>".
      const std::string memo = "<b>line " + n + "</b>\r\n  \"second\" line & more\r\n";
      return {memo, memo, ">" + gateway::EscapeHtmlTextarea(memo) + "</textarea>"};
    }
    default: {
      // The next order number is a text that holds a number.
      if (column.name == "OrderNo") return {"002000", "002000", "value=\"002000\""};
      // The secure address fields follow the rules their box prints.
      if (column.name == "SecDomain")
        return {"secure.example.com", "secure.example.com", "value=\"secure.example.com\""};
      if (column.name == "SecCGIDir") return {"/cgi-bin/", "/cgi-bin/", "value=\"/cgi-bin/\""};
      // A text longer than its column keeps what fits.
      const std::string text = column.width == 1 ? (i % 2 ? "F" : "C") : "v" + n + " \"q\" <i>";
      // The stored text is cut to the column width. For example, with i = 3 and width 5, "v3 \"q\"
      // <i>" is kept as `v3 "q`. The page must then show that cut text escaped for an attribute.
      const std::string kept = text.substr(0, static_cast<std::size_t>(column.width));
      return {text, kept, "value=\"" + gateway::EscapeHtmlAttribute(kept) + "\""};
    }
  }
}

// A plain tab and its field table.
struct PlainTab {
  // tab is the name passed to Save and, once its blanks are removed, the suffix of the test's
  // name.
  const char* tab;
  std::span<const tabs::TabField> fields;
  // Lets gtest print just the tab name when it reports a parameter.
  friend void PrintTo(const PlainTab& t, std::ostream* os) { *os << t.tab; }
};

class PlainTabRoundTrip : public EditorTest, public ::testing::WithParamInterface<PlainTab> {};

// Posts one value for every field of the tab in a single save. It then checks each column twice:
// the value stored in the client row, and the widget for that column on the page the save returns.
TEST_P(PlainTabRoundTrip, WhatWasPostedIsStoredAndShown) {
  const auto [tab, fields] = GetParam();
  const cart::TableDef* client = cart::FindCartTable("client");
  Form form;
  std::vector<std::string> columns;
  std::vector<Posted> expected;
  int i = 0;
  for (const tabs::TabField& f : fields) {
    const cart::ColumnDef* column = client->Find(f.column);
    // ASSERT stops the test if a tab lists a field with no column in the client table, before
    // ValueFor would dereference null.
    ASSERT_NE(column, nullptr) << f.column;
    // The pre-increment gives the first field i = 1, so boxes and radios alternate between their
    // two states across the tab.
    Posted p = ValueFor(*column, ++i);
    // An unticked box is left out of the form, as a browser leaves it out. Its column is still
    // listed and expected to read "False".
    if (!p.form.empty()) form.emplace_back(std::string(f.column), p.form);
    columns.emplace_back(f.column);
    expected.push_back(p);
  }
  const std::string page = Save(tab, form);
  const Row row = ClientRow("client", columns);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto& c = columns[k];
    EXPECT_EQ(row.at(c), expected[k].table) << c;
    // The column's own widget on the next page shows the stored value.
    const std::size_t at = page.find("name=\"" + c + "\"");
    ASSERT_NE(at, std::string::npos) << c;
    const std::size_t end =
        client->Find(c)->type == 'M' ? page.find("</textarea>", at) + 11 : page.find("\r\n", at);
    const std::string widget = page.substr(at, end - at);
    // A one-character text column posted with a one-letter value is drawn as radios. The slice
    // from its first name= match covers only one button, so OrdersTabMarksTheStoredChoices checks
    // the marks instead.
    if (client->Find(c)->type == 'C' && client->Find(c)->width == 1 &&
        expected[k].form.size() == 1) {
      continue;  // a radio: checked below
    }
    EXPECT_TRUE(Has(widget, expected[k].shown)) << c << ": " << widget;
  }
}

// Runs the round trip once per plain tab, each with its own field table.
INSTANTIATE_TEST_SUITE_P(Tabs, PlainTabRoundTrip,
                         ::testing::Values(PlainTab{"General", tabs::GeneralFields()},
                                           PlainTab{"Tulvar", tabs::TulvarFields()},
                                           PlainTab{"Customize", tabs::CustomizeFields()},
                                           PlainTab{"Customize 2", tabs::Customize2Fields()},
                                           PlainTab{"Orders", tabs::OrdersFields()}),
                         [](const auto& info) {
                           std::string name = info.param.tab;
                           // gtest test names may not contain blanks, so "Customize 2" becomes
                           // "Customize2".
                           std::erase(name, ' ');
                           return name;
                         });

// Each choice is its own radio input, and only the stored value carries CHECKED. The expected
// strings keep the two blanks before aria-label that appear whether or not CHECKED is there.
TEST_F(EditorTest, OrdersTabMarksTheStoredChoices) {
  Save("Orders", {{"OutputDir", "acme.txt"}, {"OFLocation", "F"}, {"OFType", "M"}});
  const std::string page = Open("Orders");
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"OFLocation\" value=\"C\"  aria-label=\"Output "
                  "File Location: In the system directory\">"));
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"OFLocation\" value=\"F\" CHECKED  "
                  "aria-label=\"Output File Location: Full path given above\">"));
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"OFType\" value=\"M\" CHECKED  aria-label=\"Output "
                  "File Type: A new file for each order\">"));
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"OFType\" value=\"1\"  aria-label=\"Output File "
                  "Type: Append all orders to one file\">"));
}

}  // namespace
}  // namespace tvr::admin::testing
