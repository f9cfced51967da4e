// Long texts and memos, and the old payment layout's save. (Values a column cannot hold are
// refused field by field: editor_save_checks_test.cpp.)
#include <string>
#include <vector>

#include "admin/editor_fixture.h"
#include "support/db_test_support.h"

namespace tvr::admin::testing {
namespace {

TEST_F(EditorTest, AMemoOfAMegabyteSavesWhole) {
  std::string memo;
  for (int i = 0; memo.size() < 1024 * 1024; ++i) memo += "line " + std::to_string(i) + "\r\n";
  const std::string page = Save("Customize 2", {{"HTMLFOOTER", memo}});
  EXPECT_EQ(ClientRow("client", {"HTMLFOOTER"})["HTMLFOOTER"], memo);
  EXPECT_TRUE(Has(page, "cols=60 aria-label=\"HTML Footer\">" + memo + "</textarea>"));
  // An independent reader of the table and memo files agrees.
  const std::string read = engine::testing::RunPython(
      "import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
      "    if r['CODE'] == 'ACME': sys.stdout.write(str(len(r['HTMLFOOTER'])) + ' ' +\n"
      "                                             r['HTMLFOOTER'][-12:].strip())\n",
      {DataDir() + "client.dbf"});
  EXPECT_EQ(read, std::to_string(memo.size()) + " " + memo.substr(memo.size() - 12, 10));
}

// The old payment layout is a form no page draws any more: a post of it stores nothing.
TEST_F(EditorTest, TheOldPaymentLayoutIsNoLongerStored) {
  const std::vector<std::string> columns = {"Check",  "Checkt", "fnamet", "Visa",
                                            "1other", "2other", "3other", "OrderNo"};
  const Row before = ClientRow("client", columns);
  const std::string page = Save("Payment-Old", {{"CHECK", "Y"},
                                                {"CHECKT", "Cheque"},
                                                {"FNAMET", "Given"},
                                                {"1other", "Colour;Red"},
                                                {"2other", "Gift"},
                                                {"2othertype", "c"},
                                                {"ORDERNO", "2000"}});
  EXPECT_EQ(ClientRow("client", columns), before);
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"SaveTab\" value=\"General\">")) << page;
}

}  // namespace
}  // namespace tvr::admin::testing
