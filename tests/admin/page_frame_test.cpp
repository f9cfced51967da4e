// The common page frame: the head's script block, the body's background, the footer.
#include <string>

#include "admin/admin_cgi_fixture.h"
#include "admin/request_values.h"

namespace tvr::admin::testing {
namespace {

// The fixture adds nothing to AdminCgiTest; it only groups the tests of the frame every page is
// wrapped in.
class PageFrameTest : public AdminCgiTest {};

// The exact start of every page, from the html tag to the blank line after WriteVariable, compared
// byte for byte, so any change to the head, its CRLF line ends included, must be made here too.
const char kScriptStart[] =
    "<html lang=\"en\"><head><meta charset=\"windows-1252\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Tulvar v2.6 Web Admin</title>\r\n"
    "<script language=\"Javascript\">\r\n"
    "   function SetWindowName() {\r\n"
    "      this.name=\"TvrWeb\";\r\n"
    "   }\r\n"
    "   SetWindowName();\r\n"
    "   function DoHelp(){\r\n"
    "      var myWindow = window.open('', 'TvrHelp', "
    "'resizable=yes,scrollbars=yes,status=0,width=600,height=450');\r\n"
    "      myWindow.location = \"http://www.tulvar.example/cgi-bin/tvrhelp.exe\";\r\n"
    "   }\r\n"
    "\r\n"
    "   function GetHiddenValue(bwName){\r\n"
    "      for(i=0;i<document.Form.elements.length;i++){\r\n"
    "         if (document.Form.elements[i].name==bwName){\r\n"
    "            return document.Form.elements[i].value;\r\n"
    "         }\r\n"
    "      }\r\n"
    "      return \"\";\r\n"
    "   }\r\n"
    "\r\n"
    " function WriteVariable(s,v){\r\n"
    "    for(i=0;i<document.Form.elements.length;i++){\r\n"
    "       if (document.Form.elements[i].name==s) {\r\n"
    "          //alert(\"Wrote \"+v+\" to \"+document.Form.elements[i].name);\r\n"
    "          document.Form.elements[i].value=v;\r\n"
    "          break;\r\n"
    "       }\r\n"
    "    }  \r\n"
    " }\r\n"
    "\r\n";

TEST_F(PageFrameTest, ScriptBlockByTab) {
  // An empty form with no client in the tables gives a page with no tab chosen, which is why
  // SaveInfo is empty below.
  std::string page = Post("/ChooseClient", {});
  // rfind with position 0 can only match at the very start, so this holds only when the page opens
  // with the CGI header, its blank line and then kScriptStart with nothing between.
  EXPECT_EQ(
      page.rfind(
          std::string("Content-type: text/html; charset=windows-1252\r\n\r\n") + kScriptStart, 0),
      0u)
      << page;
  // With no tab, SaveInfo has an empty body and the script block closes right after it, before the
  // style block.
  EXPECT_TRUE(Has(page, "\r\n }\r\n\r\n  function SaveInfo(){\r\n  }\r\n</script>\r\n<style>"))
      << page;
  // With no WebAdminBackground setting the body still carries the attribute, left empty.
  EXPECT_TRUE(Has(page, "</style>\r\n</head><body background=\"\">\r\n"));
  // The payment tab's SaveInfo hands over to its item editor. (The tab is chosen once a client
  // exists.)
  AppendRow("client", {{"code", "ACME"}});
  // The blanks around the tab name do not stop the payment tab from being chosen.
  page = Post("/ChooseClient", {{"TabName", " payment "}});
  EXPECT_TRUE(Has(page, "  function SaveInfo(){\r\n     LoadAll3();\r\n  }\r\n")) << page;
}

TEST_F(PageFrameTest, BackgroundAndFooter) {
  // The setting's text is put into the body tag as it stands.
  SetSetting("WebAdminBackground", "/img/bg.gif");
  std::string page = Post("/ChooseClient", {});
  EXPECT_TRUE(Has(page, "<body background=\"/img/bg.gif\">"));
  // Without HideCopyright the footer's bold text sits inside a font block under the rule.
  EXPECT_TRUE(Has(page, "<hr width=\"75%\">\r\n<center><font size=1 face=\"Arial,Helvetica\"><b>"));
  EXPECT_TRUE(Has(page, "</b></font></font>\r\n</center></body></html>\r\n"));
  // With HideCopyright set, the rule is followed at once by the closing tags and the bold text is
  // gone.
  SetSetting("HideCopyright", "y");
  page = Post("/ChooseClient", {});
  EXPECT_TRUE(Has(page, "<hr width=\"75%\">\r\n</center></body></html>\r\n")) << page;
  EXPECT_FALSE(Has(page, "Copyright"));
}

// The cases fix the rule: tvrweb.exe as the program, in any case, gives no code; otherwise the
// code is the script file name between a "tvr" prefix, in any case, and ".exe", kept in its own
// case ("TVRshop2.exe" gives "shop2"); "tv.exe" is too short for the prefix and gives none.
TEST(SingleClientCodeTest, FromTheProgramFileName) {
  const struct {
    const char* program;
    const char* script_file;
    const char* client;
  } cases[] = {
      {"/srv/cgi-bin/tvrweb.exe", "tvrweb.exe", ""},
      {"/srv/cgi-bin/TVRWEB.EXE", "tvrACME.exe", ""},
      {"/srv/cgi-bin/tvrACME.exe", "tvrACME.exe", "ACME"},
      {"/srv/cgi-bin/tvrACME.exe", "TVRshop2.exe", "shop2"},
      {"/srv/cgi-bin/tvrA.exe", "tvrA.exe", "A"},
      {"/srv/cgi-bin/tv.exe", "tv.exe", ""},
  };
  for (const auto& c : cases) {
    // The program path is printed so a failure names its case.
    EXPECT_EQ(SingleClientCode(c.program, c.script_file), c.client) << c.program;
  }
}

}  // namespace
}  // namespace tvr::admin::testing
