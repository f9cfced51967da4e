// What a request must be for its writes to be taken: a post (never a link), from this program's
// own pages, to a host name the installation answers to; and what a single-client copy serves.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "admin/maintenance_fixture.h"

namespace tvr::admin::testing {
namespace {

using tvr::testing::WriteFile;

class RequestGuardTest : public MaintenanceTest {
 protected:
  RequestGuardTest() {
    Append("orders", {OrderRow("ACME", "000001", {{"New", "T"}})});
    const std::string cart = DataDir() + "cart.exe";
    WriteFile(cart, "#!/bin/sh\necho run >> runs.txt\n");
    ::chmod(cart.c_str(), 0750);
  }

  // `form` sent as a link sends it: method GET, the form in the query string.
  std::string Get(const std::string& path, const Form& form,
                  std::vector<std::string> extra_env = {}) {
    extra_env.push_back("REQUEST_METHOD=GET");
    extra_env.push_back("QUERY_STRING=" + EncodeForm(form));
    return Post(path, form, extra_env);
  }

  // Everything a refused request might have changed (the settings but the recorded last
  // request).
  struct Snapshot {
    std::string ini;
    std::vector<Row> clients, payments, orders;
    bool cart_ran;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() {
    const std::string ini = tvr::testing::ReadFile(Ini());
    return {ini.substr(0, ini.find("[Debug]")), Rows("client", {"code", "Name", "password"}),
            Rows("payment", {"code", "B_FName"}), Rows("orders", {"code", "OrderNo", "New"}),
            ::access((DataDir() + "runs.txt").c_str(), F_OK) == 0};
  }

  // The writes of the program's own forms, each of which stores something when posted.
  struct Write {
    int line;
    std::string path;
    Form form;
  };
  std::vector<Write> Writes() {
    const std::string admin = Setting("AdminPassword");
    const std::string client = Encoded("ACME1");
    return {
        {__LINE__,
         "",
         {{"Action", "Save Configuration"}, {"MailServer", "x"}, {"AdminPassword", admin}}},
        {__LINE__,
         "/SaveAdminPassword",
         {{"AdminPassword", admin}, {"NewPassword", "x"}, {"ConfirmPassword", "x"}}},
        {__LINE__,
         "/LoadTab",
         {{"Client", "ACME"}, {"ClientPassword", client}, {"SaveTab", "General"}, {"Name", "x"}}},
        {__LINE__,
         "",
         {{"Action", "LoadOrders"},
          {"Client", "ACME"},
          {"ClientPassword", client},
          {"OrderNo", "000001"}}},
        {__LINE__, "", {{"Action", "Reindex Cart Databases"}}},
    };
  }
};

TEST_F(RequestGuardTest, AWriteSentAsALinkIsRefusedAndStoresNothing) {
  const Snapshot before = Take();
  for (const Write& w : Writes()) {
    const std::string page = Get(w.path, w.form);
    EXPECT_TRUE(Has(page, "<b>Request Refused</b>")) << w.line << "\n" << page;
    EXPECT_TRUE(Has(page, "not from a link")) << w.line;
    EXPECT_TRUE(Take() == before) << w.line;
  }
  // Pages that store nothing are shown to a link.
  EXPECT_TRUE(Has(
      Get("", {{"Action", "LoadOrders"}, {"Client", "ACME"}, {"ClientPassword", Encoded("ACME1")}}),
      "000001"));
  // The error page's advice links to "/Reindex": the link shows the button that posts it.
  const std::string page = Get("/Reindex", {});
  EXPECT_TRUE(Has(page, "<form method=post action=\"/cgi-bin/tvrweb.exe/Reindex\">")) << page;
  EXPECT_TRUE(Has(page, "<input type=submit value=\"Reindex Now\">"));
  EXPECT_FALSE(Has(page, "Reindex Complete"));
  EXPECT_TRUE(Take() == before);
  EXPECT_TRUE(Has(Post("/Reindex", {}), "Reindex Complete."));
  EXPECT_FALSE(Take() == before);  // the cart program ran
}

using FreshInstallationTest = AdminCgiTest;

TEST_F(FreshInstallationTest, TheFirstAdminPasswordIsNotTakenFromALink) {
  const Form form = {{"NewPassword", "x"}, {"ConfirmPassword", "x"}};
  const std::string page =
      Post("/SaveAdminPassword", form, {"REQUEST_METHOD=GET", "QUERY_STRING=" + EncodeForm(form)});
  EXPECT_TRUE(Has(page, "<b>Request Refused</b>")) << page;
  EXPECT_EQ(Setting("AdminPassword"), "");
}

// A DNS-rebinding page: another name made to point at this server sends a Host and an Origin
// that agree; only the list of the installation's own host names tells it apart.
TEST_F(RequestGuardTest, WritesAreTakenOnlyForTheHostNamesOfAllowedHosts) {
  const Write save = Writes()[0];
  const std::vector<std::string> rebound = {"HTTP_HOST=evil.example:8181",
                                            "HTTP_ORIGIN=http://evil.example:8181"};
  // Without the setting any host name is taken (an installation that does not know its names).
  EXPECT_TRUE(Has(Post(save.path, save.form, rebound), "Configuration Saved"));

  SetSetting("AllowedHosts", "127.0.0.1  localhost,shop.example");
  SetSetting("MailServer", "kept");
  const Snapshot before = Take();
  for (const Write& w : Writes()) {
    const std::string page = Post(w.path, w.form, rebound);
    EXPECT_TRUE(Has(page, "<b>Request Refused</b>")) << w.line << "\n" << page;
    EXPECT_TRUE(Has(page, "host name \"evil.example:8181\"")) << w.line;
    EXPECT_TRUE(Take() == before) << w.line;
  }
  // No Host header at all names no allowed host either.
  EXPECT_TRUE(Has(Post(save.path, save.form), "<b>Request Refused</b>"));
  // Pages that store nothing are still shown.
  EXPECT_TRUE(Has(Post("/ChooseClient", {}, rebound), "<option value=\"ACME\""));
  // The listed names, in any letter case, with any port.
  for (const char* host : {"127.0.0.1:8181", "LocalHost", "shop.example:443"}) {
    const std::string page = Post(save.path, save.form, {std::string("HTTP_HOST=") + host});
    EXPECT_TRUE(Has(page, "Configuration Saved")) << host << "\n" << page;
  }
}

// Showing the client list, by anyone, stores nothing: rows without a code stay (left out of
// the list), and no payment row is made for the empty client code.
TEST_F(RequestGuardTest, ShowingTheClientListStoresNothing) {
  AppendRow("client", {{"code", ""}, {"Name", "blank"}});
  SetSetting("CurrentVersion", "Tulvar v2.6");  // the list records it once it is shown
  const Snapshot before = Take();
  for (const std::string& page :
       {Get("", {}), Post("", {}), Post("/ChooseClient", {{"Client", ""}}),
        Get("/LoadTab", {{"Client", "ACME"}})}) {
    EXPECT_FALSE(Has(page, "<option value=\"\"")) << page;
    EXPECT_TRUE(Take() == before);
  }
  // The administrator's post clears the rows without a code away.
  AdminPost({}, "/ChooseClient");
  EXPECT_EQ(Column("client", "code"), (std::vector<std::string>{"ACME", "BETA"}));
  EXPECT_EQ(Column("payment", "code"), (std::vector<std::string>{"ACME", "BETA"}));
}

TEST_F(RequestGuardTest, ASingleClientCopyServesItsOwnClientAlone) {
  std::filesystem::copy_file(dir_.File("cgi-bin/tvrweb.exe"), dir_.File("cgi-bin/tvrACME.exe"));
  auto as_acme = [&](const std::string& path, const Form& form) {
    return PostAs("tvrACME.exe", "/cgi-bin/tvrACME.exe", path, form);
  };
  const std::string admin = Setting("AdminPassword");
  const Snapshot before = Take();
  const Write refused[] = {
      {__LINE__,
       "/LoadTab",
       {{"Client", "BETA"}, {"ClientPassword", Encoded("BETA1")}, {"TabName", "General"}}},
      {__LINE__,
       "/LoadTab",
       {{"Client", "beta"},
        {"ClientPassword", Encoded("BETA1")},
        {"SaveTab", "General"},
        {"Name", "x"}}},
      {__LINE__,
       "",
       {{"Action", "LoadOrders"}, {"Client", "BETA"}, {"ClientPassword", Encoded("BETA1")}}},
      {__LINE__, "", {{"Action", "Configuration"}, {"AdminPassword", admin}}},
      {__LINE__,
       "",
       {{"Action", "Save Configuration"}, {"MailServer", "x"}, {"AdminPassword", admin}}},
      {__LINE__, "", {{"Action", "Delete Client"}, {"Client", "ACME"}, {"AdminPassword", admin}}},
      {__LINE__, "/AddClient", {{"AdminPassword", admin}}},
      {__LINE__, "/ChangeAdminPassword", {}},
      {__LINE__, "/Reindex", {}},
      {__LINE__, "", {{"Action", "Show Log File"}, {"AdminPassword", admin}}},
  };
  for (const Write& w : refused) {
    const std::string page = as_acme(w.path, w.form);
    EXPECT_TRUE(Has(page, "<b>Request Refused</b>")) << w.line << "\n" << page;
    EXPECT_TRUE(Has(page, "serves client ACME alone")) << w.line;
    EXPECT_FALSE(Has(page, "BETA")) << w.line;
    EXPECT_TRUE(Take() == before) << w.line;
  }
  // Its own client is served.
  const std::string page =
      as_acme("/LoadTab",
              {{"Client", "acme"}, {"ClientPassword", Encoded("ACME1")}, {"TabName", "General"}});
  EXPECT_TRUE(Has(page, "Current Client: ACME")) << page;
}

}  // namespace
}  // namespace tvr::admin::testing
