// Every request that would store something, sent without the password it needs or with a wrong
// one, stores nothing: the tables and the settings are byte for byte what they were.
#include <dirent.h>

#include <map>
#include <string>
#include <vector>

#include "admin/admin_cgi_fixture.h"
#include "support/temp_dir.h"

namespace tvr::admin::testing {
namespace {

// The fixture gives every kind of store something it could change: an admin password, ACME with a
// password, FRESH without one, and a tax row of ACME's.
class PasswordSecurityTest : public AdminCgiTest {
 protected:
  PasswordSecurityTest() {
    SetAdminPassword("admin");
    AddClient("ACME", "pw");
    // FRESH lets the cases check that a client with no password of its own still cannot be written
    // to, and gets its first password only from the administrator.
    AppendRow("client", {{"code", "FRESH"}});  // no password yet
    AppendRow("tax", {{"code", "ACME"}, {"state", "CA"}});
    SetSetting("CurrentVersion", "Tulvar v2.6");
    // Made before any snapshot, so these rows, which a request makes once on its own, are not read
    // as a change stored by a case.
    Post("/ChooseClient", {});  // the one payment row a request without a client makes
    Post("/LoadTab", {{"Client", "FRESH"}});  // and the one of a client without its own
  }

  // Every file of the system directory but the activity log, and section "Main" of the
  // settings (section "Debug" records each request).
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    // Only the file names of the data directory are walked, not any subdirectory, and each file is
    // read whole.
    DIR* dir = ::opendir(DataDir().c_str());
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      // The activity log is left out because it grows with each request, refused or not.
      if (name == "." || name == ".." || name.ends_with(".log")) continue;
      files[name] = tvr::testing::ReadFile(DataDir() + name);
    }
    ::closedir(dir);
    std::string ini = tvr::testing::ReadFile(Ini());
    // Everything before "[Debug]" is kept; a settings file with no Debug section is kept whole,
    // since find then gives npos.
    files["[Main]"] = ini.substr(0, ini.find("[Debug]"));
    return files;
  }
};

// Each case is one request that lacks the password it needs or carries a wrong one; the page must
// show the case's refusal text, never "Password Accepted", and leave every file as it was.
TEST_F(PasswordSecurityTest, WritesWithoutTheRightPasswordStoreNothing) {
  // A wrong admin password in the encoded form the pages send; other cases send it plain with the
  // NotEncrypted mark, so both ways of proving are covered.
  const std::string wrong_admin = Encoded("wrong");
  const struct {
    // Holds __LINE__ so a failing case is named by where it is written.
    int line;
    std::string path;
    Form form;
    std::string page;  // what the answer shows instead
  } cases[] = {
      // The admin password: changed only with proof of the current one.
      {__LINE__,
       "/SaveAdminPassword",
       {{"NewPassword", "x"}, {"ConfirmPassword", "x"}},
       "Invalid Password"},
      {__LINE__,
       "/SaveAdminPassword",
       {{"NewPassword", "x"}, {"ConfirmPassword", "x"}, {"AdminPassword", wrong_admin}},
       "Invalid Password"},
      {__LINE__,
       "/SaveAdminPassword",
       {{"NewPassword", "x"}, {"ConfirmPassword", "x"}, {"OldPassword", "nope"}},
       "Invalid Password"},
      // The configuration.
      {__LINE__,
       "/Configuration",
       {{"Action", "Save Configuration"}, {"SaveTab", "Configuration"}, {"MailServer", "evil"}},
       "Enter Admin Password"},
      {__LINE__,
       "/Configuration",
       {{"Action", "Save Configuration"}, {"MailServer", "evil"}, {"AdminPassword", wrong_admin}},
       "Enter Admin Password"},
      {__LINE__,
       "/LoadTab",
       {{"SaveTab", "Configuration"}, {"MailServer", "evil"}, {"AdminPassword", wrong_admin}},
       "Enter Admin Password"},
      {__LINE__,
       "/Configuration",
       {{"Action", "Choose Client"}, {"SaveTab", "Configuration"}, {"MailServer", "evil"}},
       "Enter Admin Password"},
      {__LINE__, "", {{"Action", "Run Clean Cart"}}, "Enter Admin Password"},
      // A client's tab.
      {__LINE__,
       "/LoadTab",
       {{"Client", "ACME"},
        {"SaveTab", "General"},
        {"Name", "evil"},
        {"ClientPassword", Encoded("wrong")}},
       "valid password for this client"},
      {__LINE__,
       "/LoadTab",
       {{"Client", "ACME"}, {"SaveTab", "Tax"}, {"TaxGridSize", "0"}},
       "valid password for this client"},
      {__LINE__,
       "/LoadTab",
       {{"Client", "FRESH"}, {"SaveTab", "General"}, {"Name", "evil"}},
       "valid password for this client"},
      {__LINE__,
       "/LoadTab",
       {{"Client", "ACME"}, {"Action", "Test CyberCash"}, {"UseCC", "Y"}},
       "valid password for this client"},
      // A client's password.
      {__LINE__,
       "/SaveClientPassword",
       {{"Client", "ACME"}, {"NewPassword", "x"}, {"ConfirmPassword", "x"}},
       "valid password for this client"},
      {__LINE__,
       "/SaveClientPassword",
       {{"Client", "ACME"},
        {"NewPassword", "x"},
        {"ConfirmPassword", "x"},
        {"ClientPassword", Encoded("wrong")}},
       "valid password for this client"},
      {__LINE__,
       "/SaveClientPassword",
       {{"Client", "ACME"},
        {"NewPassword", "x"},
        {"ConfirmPassword", "x"},
        {"ClientPassword", "wrong"},
        {"ClientPasswordNotEncrypted", "Y"}},
       "valid password for this client"},
      {__LINE__,
       "/SaveClientPassword",
       {{"Client", "FRESH"}, {"NewPassword", "x"}, {"ConfirmPassword", "x"}},
       "valid password for this client"},
      {__LINE__,
       "",
       {{"Action", "Change Client Password"}, {"Client", "ACME"}},
       "valid password for this client"},
      // The first password only for a client without one, and only from the administrator.
      {__LINE__,
       "/AddClient",
       {{"Client", "ACME"}, {"Action", "Save Password"}, {"Password1", "x"}, {"Password2", "x"}},
       "<b>Invalid Password</b>"},
      {__LINE__,
       "/AddClient",
       {{"Client", "FRESH"}, {"Action", "Save Password"}, {"Password1", "x"}, {"Password2", "x"}},
       "Invalid Admin Password"},
      {__LINE__,
       "/LoadTab",
       {{"Client", "FRESH"},
        {"Action", "Save Password"},
        {"Password1", "x"},
        {"Password2", "x"},
        {"AdminPassword", wrong_admin}},
       "Invalid Admin Password"},
      {__LINE__,
       "/AddClient",
       {{"Step", "Create"},
        {"NewClient", "EVIL"},
        {"Password1", "x"},
        {"Password2", "x"},
        {"AdminPassword", "wrong"},
        {"AdminPasswordNotEncrypted", "Y"}},
       "Enter Admin Password"},
      // Adding and deleting clients.
      {__LINE__, "/AddClient", {{"Step", "Create"}, {"NewClient", "EVIL"}}, "Enter Admin Password"},
      {__LINE__,
       "/AddClient",
       {{"Step", "Create"}, {"NewClient", "EVIL"}, {"AdminPassword", wrong_admin}},
       "Enter Admin Password"},
      {__LINE__,
       "",
       {{"Action", "Delete Client"}, {"Client", "ACME"}, {"ConfirmDelete", "Y"}},
       "Delete client ACME?"},
      {__LINE__,
       "",
       {{"Action", "Delete Client"},
        {"Client", "ACME"},
        {"ConfirmDelete", "Y"},
        {"AdminPassword", wrong_admin}},
       "Invalid Password"},
      {__LINE__,
       "",
       {{"Action", "Delete Client"},
        {"Client", "ACME"},
        {"ConfirmDelete", "Y"},
        {"AdminPassword", "wrong"},
        {"AdminPasswordNotEncrypted", "Y"}},
       "Invalid Password"},
      {__LINE__,
       "",
       {{"Action", "Delete Client"},
        {"Client", "ACME"},
        {"ConfirmDelete", "Y"},
        {"ClientPassword", Encoded("pw")}},
       "Delete client ACME?"},
  };
  // Taken once: a case that stores anything fails here and makes every later case fail its
  // comparison too, so the first failure points to the case.
  const auto before = Snapshot();
  for (const auto& c : cases) {
    std::string page = Post(c.path, c.form);
    EXPECT_TRUE(Has(page, c.page)) << c.line << "\n" << page;
    EXPECT_FALSE(Has(page, "Password Accepted")) << c.line;
    EXPECT_TRUE(Snapshot() == before) << c.line;
  }
}

// A form of another site posted here stores nothing, though it carries every password it
// needs; the program's own pages, and tools that send neither header, go on.
TEST_F(PasswordSecurityTest, WritesSentFromAnotherSiteStoreNothing) {
  // The stored value itself is posted as the proof, and the client's right password in encoded
  // form, so every write below would pass its password checks and only the headers can stop it.
  const std::string admin = Setting("AdminPassword");
  const std::string client = Encoded("pw");
  const struct {
    int line;
    std::string path;
    Form form;
  } writes[] = {
      {__LINE__,
       "",
       {{"Action", "Save Configuration"},
        {"SaveTab", "Configuration"},
        {"AdminPassword", admin},
        {"MailServer", "mail.evil.example"}}},
      {__LINE__,
       "/SaveAdminPassword",
       {{"AdminPassword", admin}, {"NewPassword", "x"}, {"ConfirmPassword", "x"}}},
      {__LINE__,
       "/SaveClientPassword",
       {{"Client", "ACME"},
        {"ClientPassword", client},
        {"NewPassword", "x"},
        {"ConfirmPassword", "x"}}},
      {__LINE__,
       "/AddClient",
       {{"AdminPassword", admin},
        {"Step", "Create"},
        {"NewClient", "EVIL"},
        {"Password1", "x"},
        {"Password2", "x"}}},
      {__LINE__,
       "/LoadTab",
       {{"Client", "FRESH"},
        {"Action", "Save Password"},
        {"Password1", "x"},
        {"Password2", "x"},
        {"AdminPassword", admin}}},
      {__LINE__,
       "/LoadTab",
       {{"Client", "ACME"},
        {"ClientPassword", client},
        {"TabName", "General"},
        {"SaveTab", "General"},
        {"Name", "Evil Inc."}}},
      {__LINE__,
       "",
       {{"Action", "Delete Client"},
        {"Client", "ACME"},
        {"ConfirmDelete", "Y"},
        {"AdminPassword", admin}}},
      {__LINE__,
       "",
       {{"Action", "Delete Orders Now"},
        {"DeleteAll", "Y"},
        {"ConfirmDelete", "Y"},
        {"AdminPassword", admin}}},
      {__LINE__,
       "",
       {{"Action", "LoadOrders"},
        {"Client", "ACME"},
        {"ClientPassword", client},
        {"OrderNo", "1"},
        {"OrderAction", "Delete Order Now"}}},
      {__LINE__, "", {{"Action", "Run Clean Cart"}, {"AdminPassword", admin}}},
      {__LINE__, "", {{"Action", "Save Tulvar+ Setup"}, {"AdminPassword", admin}}},
      {__LINE__, "", {{"Action", "Reindex Cart Databases"}}},
      {__LINE__, "/Reindex", {}},
  };
  // Each set names a host other than the request's: another host, a foreign Referer, an Origin of
  // "null", the same host on another port, a foreign Origin even when the Referer is the program's
  // own, and the browser's own word of cross-site or same-site, the latter refused even with an
  // Origin that matches the host.
  const std::vector<std::string> foreign[] = {
      {"HTTP_ORIGIN=http://evil.example", "HTTP_HOST=shop.example"},
      {"HTTP_REFERER=http://evil.example/form.html", "HTTP_HOST=shop.example"},
      {"HTTP_ORIGIN=null", "HTTP_HOST=shop.example"},
      {"HTTP_ORIGIN=http://shop.example:8081", "HTTP_HOST=shop.example:8080"},
      {"HTTP_ORIGIN=http://evil.example", "HTTP_REFERER=http://shop.example/",
       "HTTP_HOST=shop.example"},
      // The browser's own word on where the form came from, with or without an Origin.
      {"HTTP_SEC_FETCH_SITE=cross-site", "HTTP_HOST=shop.example"},
      {"HTTP_SEC_FETCH_SITE=same-site", "HTTP_ORIGIN=http://shop.example",
       "HTTP_HOST=shop.example"},
  };
  const auto before = Snapshot();
  // Checks one refused write: the refusal page with its note that nothing changed, and every file
  // as in the first snapshot.
  auto refused = [&](int line, const std::string& path, const Form& form,
                     const std::vector<std::string>& headers) {
    const std::string page = Post(path, form, headers);
    // The first header is printed to tell the sets apart.
    EXPECT_TRUE(Has(page, "<b>Request Refused</b>")) << line << " " << headers[0] << "\n" << page;
    EXPECT_TRUE(Has(page, "nothing was changed")) << line;
    EXPECT_TRUE(Snapshot() == before) << line << " " << headers[0];
  };
  // Every write is refused with the first foreign set, and then the first write with every set,
  // covering each write and each kind of foreign header without trying every pair.
  for (const auto& w : writes) refused(w.line, w.path, w.form, foreign[0]);
  for (const auto& headers : foreign) refused(__LINE__, writes[0].path, writes[0].form, headers);

  // Pages that change nothing are shown to links from anywhere.
  EXPECT_TRUE(Has(Post("/ChooseClient", {}, foreign[0]), "<option value=\"ACME\""));

  // The program's own pages, in any letter case and with the default port written or not.
  const std::vector<std::string> own[] = {
      {"HTTP_ORIGIN=http://Shop.Example", "HTTP_HOST=shop.example:80"},
      {"HTTP_SEC_FETCH_SITE=same-origin", "HTTP_ORIGIN=http://shop.example",
       "HTTP_HOST=shop.example"},
      {"HTTP_SEC_FETCH_SITE=none", "HTTP_HOST=shop.example"},
      {"HTTP_REFERER=http://shop.example:8080/cgi-bin/tvrweb.exe", "HTTP_HOST=SHOP.example:8080"},
      {},
  };
  for (const auto& headers : own) {
    const std::string page = Post(writes[0].path, writes[0].form, headers);
    // writes[0] stores the configuration, so each set must get past the check and save it.
    EXPECT_TRUE(Has(page, "Configuration Saved")) << page;
  }
  // The value posted by writes[0] is now stored, so the accepted posts really wrote, unlike the
  // refused ones above.
  EXPECT_EQ(Setting("MailServer"), "mail.evil.example");
}

}  // namespace
}  // namespace tvr::admin::testing
