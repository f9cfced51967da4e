// Adding, listing, opening and deleting clients, and client passwords.
#include <string>

#include "admin/admin_cgi_fixture.h"
#include "gateway/html_escape.h"

namespace tvr::admin::testing {
namespace {

// Fixture for the client pages. Each test starts with the admin password "admin" set, and it adds
// a helper that filters payment rows by client code.
class ClientPagesTest : public AdminCgiTest {
 protected:
  // Later posts send this password typed as "ADMIN" or "Admin" with AdminPasswordNotEncrypted=Y
  // and are accepted, so the typed-password check ignores letter case.
  ClientPagesTest() { SetAdminPassword("admin"); }
  // This is the stored form of the admin password. Posted as AdminPassword without the
  // NotEncrypted flag, the pages take it as proof directly.
  std::string Proof() { return Setting("AdminPassword"); }
  // The payment rows of one client. (A request without a client code makes one payment row
  // with an empty code; it is no client's.)
  std::vector<Row> ClientPayments(const std::string& code,
                                  std::vector<std::string> columns = {"code"}) {
    std::vector<Row> rows;
    // Only the requested columns are read, and the filter compares the "code" column, so callers
    // passing their own columns keep "code" among them.
    for (Row& row : Rows("payment", columns)) {
      if (row["code"] == code) rows.push_back(row);
    }
    return rows;
  }
};

// Adding a client takes three posts: the admin prompt, the form for the code and first password,
// then the Create step. The last one stores the client row and a payment row and opens the editor.
TEST_F(ClientPagesTest, AddClientStoresTheDefaultsAndTheFirstPasswordAndOpensTheEditor) {
  // No AdminPassword is posted, so the page only asks for it and carries Command=AddClient on in a
  // hidden field.
  std::string page = Post("/AddClient", {{"Command", "AddClient"}});
  EXPECT_TRUE(Has(page, "name=\"AdminPassword\"")) << page;  // the prompt
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"Command\" value=\"AddClient\">"));

  // One form for the code and the first password.
  page = Post("/AddClient", {{"AdminPassword", Proof()}});
  EXPECT_TRUE(Has(page, "name=\"NewClient\"")) << page;
  EXPECT_TRUE(Has(page,
                  "<input type=password name=\"Password1\" size=15 maxlength=15 "
                  "aria-label=\"Client Password\">"));
  EXPECT_TRUE(Has(page, "size=20 maxlength=20 aria-label=\"Client Code\" autofocus>"));
  EXPECT_TRUE(Has(page,
                  "<input type=password name=\"Password2\" size=15 maxlength=15 "
                  "aria-label=\"Confirm Password\">"));

  // "pw1" and "PW1" count as matching, so the confirmation ignores case. "ab-c 1" loses its hyphen
  // and space and is upper-cased to ABC1.
  page = Post("/AddClient", {{"AdminPassword", Proof()},
                             {"Step", "Create"},
                             {"NewClient", "ab-c 1"},
                             {"Password1", "pw1"},
                             {"Password2", "PW1"}});
  EXPECT_TRUE(Has(page, "Current Client: ABC1")) << page;
  // The code is stored otherwise than typed: the page says both.
  EXPECT_TRUE(Has(page, "Added client ABC1 (typed ab-c 1).")) << page;
  // The editor carries the client's encoded password, attribute-escaped, so its later posts prove
  // the client without asking again.
  EXPECT_TRUE(Has(page, "name=\"ClientPassword\" value=\"" +
                            gateway::EscapeHtmlAttribute(Encoded("pw1")) + "\""));

  // These defaults come from the code: OutputDir is the lower-cased code plus "-orders.txt", so
  // ABC1 gives "abc1-orders.txt". The password is stored as Encoded of Password1, keeping its
  // lower case.
  auto clients = Rows("client", {"code", "password", "OutputDir", "OrderNo", "CGIBINDir",
                                 "TitleText", "NoInfoTxt", "SeperShip", "Cellpaddin"});
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0], (Row{{"code", "ABC1"},
                             {"password", Encoded("pw1")},
                             {"OutputDir", "abc1-orders.txt"},
                             {"OrderNo", "001000"},
                             {"CGIBINDir", "/cgi-bin/"},
                             {"TitleText", "Shopping Cart System"},
                             {"NoInfoTxt", "(empty required field)"},
                             {"SeperShip", "False"},
                             {"Cellpaddin", "3"}}));
  // The Create step also writes exactly one payment row for the new code, filled with the default
  // tilde-separated field strings checked below.
  auto payments = ClientPayments("ABC1", {"code", "B_All", "Amex"});
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(payments[0]["code"], "ABC1");
  EXPECT_EQ(payments[0]["B_All"],
            "All~~~0~Billing Information~~-1~Arial,Helvetica~~Yes~No~(empty required field)~");
  EXPECT_EQ(payments[0]["Amex"],
            "Amex~Yes~Yes~5~American Express~30~-1~Arial,Helvetica~~No~No~~~Yes~AMEX");
}

// A client without a password (left so by another program) takes its first one only from the
// administrator: anybody can pick it from the client list.
TEST_F(ClientPagesTest, FirstPasswordOfAnExistingClientNeedsTheAdminPassword) {
  // This row has a code and no password, as a row written outside these pages would.
  AppendRow("client", {{"code", "FRESH"}});
  // Opening a passwordless client asks for a new client password together with a typed admin
  // password, flagged as not encrypted.
  std::string page = Post("/LoadTab", {{"Client", "FRESH"}, {"TabName", "General"}});
  EXPECT_TRUE(Has(page, "Please enter a password to use")) << page;
  EXPECT_TRUE(Has(page,
                  "<input type=password name=\"AdminPassword\" size=15 maxlength=15 "
                  "aria-label=\"Admin Password\">"));
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"AdminPasswordNotEncrypted\" value=\"Y\">"));

  // Builds the Step 2 "Save Password" post for FRESH and appends whatever proof fields the case
  // supplies.
  auto save = [&](const std::string& p1, const std::string& p2, const Form& proof) {
    Form form = {{"Client", "FRESH"},         {"TabName", "General"}, {"Step", "2"},
                 {"Action", "Save Password"}, {"Password1", p1},      {"Password2", p2}};
    form.insert(form.end(), proof.begin(), proof.end());
    return Post("/LoadTab", form);
  };
  // The admin password is typed in another case than the stored "admin" and is still accepted at
  // the successful save below.
  const Form typed = {{"AdminPassword", "ADMIN"}, {"AdminPasswordNotEncrypted", "Y"}};
  // Each refused case records its own source line so that a failing expectation names the case.
  const struct {
    int line;
    std::string p1, p2;
    Form proof;
    std::string says;
  } refused[] = {
      {__LINE__, "mine", "mine", {}, "Invalid Admin Password"},
      {__LINE__,
       "mine",
       "mine",
       {{"AdminPassword", "wrong"}, {"AdminPasswordNotEncrypted", "Y"}},
       "Invalid Admin Password"},
      {__LINE__, "mine", "mine", {{"AdminPassword", Encoded("wrong")}}, "Invalid Admin Password"},
      {__LINE__, "a", "b", typed, "Passwords did not match."},
      {__LINE__, " ", " ", typed, "You entered a blank password."},
  };
  // Every refusal shows its reason, opens no editor and leaves the stored password empty. A
  // password of only spaces counts as blank.
  for (const auto& r : refused) {
    page = save(r.p1, r.p2, r.proof);
    EXPECT_TRUE(Has(page, r.says)) << r.line << page;
    EXPECT_FALSE(Has(page, "Current Client:")) << r.line;
    EXPECT_EQ(Rows("client", {"password"})[0]["password"], "") << r.line;
  }

  // "pw1" against "PW1" matches; the stored value is Encoded("pw1").
  page = save("pw1", "PW1", typed);
  EXPECT_TRUE(Has(page, "Current Client: FRESH")) << page;
  EXPECT_EQ(Rows("client", {"password"})[0]["password"], Encoded("pw1"));
  // Posted again the same password proves itself; another one is refused, even with the admin
  // password: this form never replaces a password.
  EXPECT_TRUE(Has(save("pw1", "pw1", {}), "Current Client: FRESH"));
  // Once a password exists, a different one is refused even with the admin proof. Only re-posting
  // the same password passes.
  EXPECT_TRUE(Has(save("other", "other", typed), "<b>Invalid Password</b>"));
  EXPECT_EQ(Rows("client", {"password"})[0]["password"], Encoded("pw1"));

  // From an admin page the proved admin password is carried on instead of asked for.
  AppendRow("client", {{"code", "LATER"}});
  // The stored proof posted from an admin page goes on as a hidden AdminPassword instead of a
  // typed field.
  page = Post("/LoadTab", {{"Client", "LATER"}, {"AdminPassword", Proof()}});
  EXPECT_TRUE(Has(page, "Please enter a password to use")) << page;
  EXPECT_FALSE(Has(page, "<input type=password name=\"AdminPassword\""));
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"AdminPassword\""));
}

// Every refused code or password stores no client row and no payment row, and each page points
// back with the back button.
TEST_F(ClientPagesTest, RefusedClientCodesAndPasswordsStoreNothing) {
  AddClient("ACME", "pw");
  // The reason shown for a code that still holds a character other than A–Z, 0–9 or "_" after
  // stripping and upper-casing.
  const std::string letters_only =
      "A client code can hold only the letters A to Z, the digits 0 to 9 and the underscore (_).";
  // p1 and p2 default to "pw", so only the password cases override them.
  const struct {
    int line;
    std::string entered, why;
    std::string p1 = "pw", p2 = "pw";
  } cases[] = {
      {__LINE__, "", "You entered an empty client code."},
      {__LINE__, " -/\\,^ ", "You entered an empty client code."},
      {__LINE__, "acme", "Client ACME already exists."},
      {__LINE__, "a-c-m-e", "Client ACME already exists."},
      {__LINE__, "AB\"C", "cannot contain a double quote"},
      {__LINE__, "ABCDEFGHIJKLMNOPQRSTU", "at most 20 characters"},
      // A code becomes a file name, a query literal and page text.
      {__LINE__, "acme<b>&co%;", letters_only},
      {__LINE__, "a.b", letters_only},
      {__LINE__, "x#1#", letters_only},
      {__LINE__, "caf\xe9", letters_only},
      {__LINE__, "tab\tcode", letters_only},
      {__LINE__, "..", letters_only},
      {__LINE__, "NEW", "Passwords did not match.", "one", "two"},
      {__LINE__, "NEW", "You entered a blank password.", "", ""},
      {__LINE__, "NEW", "You entered a blank password.", "  ", "  "},
  };
  // Examples: " -/\\,^ " strips to nothing, giving the empty-code reason. "a-c-m-e" becomes ACME,
  // giving the duplicate reason. The 21-letter code exceeds the limit of 20, while "a.b" keeps its
  // dot and is refused.
  for (const auto& c : cases) {
    std::string page = Post("/AddClient", {{"AdminPassword", Proof()},
                                           {"Step", "Create"},
                                           {"NewClient", c.entered},
                                           {"Password1", c.p1},
                                           {"Password2", c.p2}});
    EXPECT_TRUE(Has(page, c.why)) << c.line << page;
    EXPECT_TRUE(Has(page, "back button")) << c.line;
  }
  // Only the ACME row added before the loop remains. A valid code "NEW" with a refused password
  // wrote no payment row either.
  EXPECT_EQ(Rows("client", {"code"}).size(), 1u);
  EXPECT_EQ(ClientPayments("ACME").size(), 1u);
  EXPECT_EQ(ClientPayments("NEW").size(), 0u);
  // Twenty characters fit, and so do digits and "_".
  AddClient("ABCDEFGHIJKLMNOPQRST", "pw");
  // The trailing space is dropped and the letters upper-cased, giving SHOP_2 as the third row.
  AddClient("shop_2 ", "pw");
  EXPECT_EQ(Rows("client", {"code"}).size(), 3u);
  EXPECT_EQ(Rows("client", {"code"})[2]["code"], "SHOP_2");
}

// The client list and the editor: codes from older data, names shown beside codes, scrolling past
// 15 entries, and the hidden-list mode.
TEST_F(ClientPagesTest, ClientListAndTheWayIntoTheEditor) {
  AddClient("ZED", "pw");
  // A code of an earlier version with characters a new code may not hold still works.
  // The list names each store beside its code.
  AppendRow("client", {{"code", "A<B&C"}, {"password", Encoded("pw")}, {"Name", " Ann <Shop> "}});
  AppendRow("client", {{"code", ""}});  // an empty code is left out of the list

  // A<B&C was appended after ZED yet is listed first and SELECTED, so the list does not follow row
  // order. The row with an empty code is absent.
  std::string list = Post("/ChooseClient", {});
  EXPECT_TRUE(Has(list, "<select name=\"Client\" multiple aria-label=\"Client\">")) << list;
  EXPECT_TRUE(Has(list,
                  "<option value=\"A&lt;B&amp;C\" SELECTED>A&lt;B&amp;C - Ann &lt;Shop&gt;\r\n"
                  "<option value=\"ZED\">ZED\r\n"));
  EXPECT_TRUE(Has(list, "<form method=post action=\"/cgi-bin/tvrweb.exe/LoadTab\">"));
  EXPECT_EQ(Rows("client", {"code"}).size(), 3u);  // showing the list stores no row
  EXPECT_EQ(Setting("CurrentVersion"), "Tulvar v2.6");
  // The lower-case code "a<b&c" and the upper-case typed "PW" still open A<B&C, so both the code
  // lookup and the typed password ignore case.
  const std::string editor = Post("/LoadTab", {{"Client", "a<b&c"},
                                               {"ClientPassword", "PW"},
                                               {"ClientPasswordNotEncrypted", "Y"},
                                               {"TabName", "General"}});
  EXPECT_TRUE(Has(editor, "Current Client: A&lt;B&amp;C")) << editor;

  // 16 clients make the list scroll; 15 do not.
  for (int i = 3; i <= 15; ++i) AppendRow("client", {{"code", "C" + std::to_string(i)}});
  EXPECT_TRUE(Has(Post("", {}), "<select name=\"Client\" multiple aria-label=\"Client\">"));
  AppendRow("client", {{"code", "C16"}});
  EXPECT_TRUE(Has(Post("", {}), "<select name=\"Client\" multiple size=15 aria-label=\"Client\">"));

  // With HideList set, the list page asks for the code in a text field instead of a select.
  SetSetting("HideList", "1");
  list = Post("/ChooseClient", {});
  EXPECT_TRUE(Has(list,
                  "Enter Client Code: <input type=text name=\"Client\" size=20 "
                  "maxlength=20 aria-label=\"Enter Client Code\" autofocus>"));
}

TEST_F(ClientPagesTest, ChangeClientPassword) {
  AddClient("ACME", "old");
  // An editor action posted with the encoded old password opens a form that posts to
  // /SaveClientPassword, carrying that password on.
  std::string form = Post("", {{"Action", "Change Client Password"},
                               {"Client", "ACME"},
                               {"ClientPassword", Encoded("old")}});
  EXPECT_TRUE(Has(form, "action=\"/cgi-bin/tvrweb.exe/SaveClientPassword\"")) << form;
  EXPECT_TRUE(Has(form, "name=\"ClientPassword\" value=\""));

  const Form proof = {{"Client", "ACME"}, {"ClientPassword", Encoded("old")}};
  // Posts the new password and its confirmation with the old-password proof; each call starts from
  // a fresh copy of the proof.
  auto save = [&](const std::string& fresh, const std::string& confirm) {
    Form f = proof;
    f.push_back({"NewPassword", fresh});
    f.push_back({"ConfirmPassword", confirm});
    return Post("/SaveClientPassword", f);
  };
  EXPECT_TRUE(Has(save("a", "b"), "Passwords did not match."));
  EXPECT_TRUE(Has(save("", ""), "You entered a blank password."));
  // Neither refusal touched the stored password.
  EXPECT_EQ(Rows("client", {"password"})[0]["password"], Encoded("old"));
  // "new" and "NEW" match; the stored value is Encoded of the first field, "new".
  std::string page = save("new", "NEW");
  EXPECT_TRUE(Has(page, "Password Accepted")) << page;
  EXPECT_EQ(Rows("client", {"password"})[0]["password"], Encoded("new"));

  // The admin password is proof as well.
  page = Post("/SaveClientPassword", {{"Client", "ACME"},
                                      {"AdminPassword", Proof()},
                                      {"NewPassword", "third"},
                                      {"ConfirmPassword", "third"}});
  EXPECT_TRUE(Has(page, "Password Accepted")) << page;
  EXPECT_EQ(Rows("client", {"password"})[0]["password"], Encoded("third"));
}

// Deleting a client removes its rows from the client table and from the six tables below, but the
// payment row stays and is shared with a later client of the same code.
TEST_F(ClientPagesTest, DeleteClientMarksItsRowsDeletedButKeepsThePaymentRow) {
  AddClient("ACME", "pw");
  AddClient("OTHER", "pw");
  // Each table gets one ACME row and one OTHER row, so the deletion can be checked to spare the
  // other client.
  for (const char* table : {"tax", "shiptype", "orders", "orditems", "customer", "plus"}) {
    AppendRow(table, {{"code", "ACME"}});
    AppendRow(table, {{"code", "OTHER"}});
  }

  // From the editor: a confirmation that asks for the admin password.
  std::string page = Post(
      "", {{"Action", "Delete Client"}, {"Client", "ACME"}, {"ClientPassword", Encoded("pw")}});
  EXPECT_TRUE(Has(page, "Delete client ACME?")) << page;
  EXPECT_TRUE(Has(page,
                  "<input type=password maxlength=15 name=\"AdminPassword\" "
                  "aria-label=\"Admin Password\" autofocus>"));
  EXPECT_EQ(Rows("client", {"code"}).size(), 2u);

  // ConfirmDelete=Y with the typed admin password "Admin", in another case than "admin", performs
  // the deletion.
  page = Post("", {{"Action", "Delete Client"},
                   {"Client", "ACME"},
                   {"ConfirmDelete", "Y"},
                   {"AdminPassword", "Admin"},
                   {"AdminPasswordNotEncrypted", "Y"}});
  EXPECT_TRUE(Has(page, "Client ACME has been deleted.")) << page;
  // Rows now returns only OTHER, in the client table and in each of the six tables.
  EXPECT_EQ(Rows("client", {"code"}), (std::vector<Row>{{{"code", "OTHER"}}}));
  for (const char* table : {"tax", "shiptype", "orders", "orditems", "customer", "plus"}) {
    EXPECT_EQ(Rows(table, {"code"}), (std::vector<Row>{{{"code", "OTHER"}}})) << table;
  }
  EXPECT_EQ(ClientPayments("ACME").size(), 1u);

  // Without clients every page is the empty list again.
  Post("", {{"Action", "Delete Client"},
            {"Client", "OTHER"},
            {"ConfirmDelete", "Y"},
            {"AdminPassword", Proof()}});
  // With no client rows left, /LoadTab falls back to the empty client list.
  EXPECT_TRUE(Has(Post("/LoadTab", {}), "You currently have no clients setup in Tulvar."));

  // Created again, it gets a second payment row.
  AddClient("ACME", "pw");
  // The kept payment row plus the new one from AddClient make two rows for ACME.
  EXPECT_EQ(ClientPayments("ACME").size(), 2u);
}

}  // namespace
}  // namespace tvr::admin::testing
