/*
 * Writes the HTML frame of the admin pages. ShowPageHeader sends the content type, a head holding
 * the scripts and style, and then a boxed title for the Configuration action or the header
 * template with its title filled in. ShowPageFooter writes the closing rule, the vendor block
 * unless a setting hides it, and the end of the page. ShowPageScript sends the shared script
 * helpers plus a SaveInfo function and tab-specific script chosen by tab name. The header must
 * come first, since it sends the content-type line and the empty line ahead of all HTML.
 */
#include "admin/page_frame.h"

#include <string>

#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "settings/product.h"
#include "settings/settings.h"
#include "settings/text.h"
#include "tabs/page_font.h"
#include "tabs/page_scripts.h"

namespace tvr::admin {
namespace {

using gateway::SendLine;

// The lines of the script block up to the SaveInfo function, shared by every page.
constexpr std::string_view kScriptHelpers[] = {
    "<script language=\"Javascript\">",
    "   function SetWindowName() {",
    "      this.name=\"TvrWeb\";",
    "   }",
    "   SetWindowName();",
    "   function DoHelp(){",
    "      var myWindow = window.open('', 'TvrHelp', "
    "'resizable=yes,scrollbars=yes,status=0,width=600,height=450');",
    "      myWindow.location = \"http://www.tulvar.example/cgi-bin/tvrhelp.exe\";",
    "   }",
    "",
    "   function GetHiddenValue(bwName){",
    "      for(i=0;i<document.Form.elements.length;i++){",
    "         if (document.Form.elements[i].name==bwName){",
    "            return document.Form.elements[i].value;",
    "         }",
    "      }",
    "      return \"\";",
    "   }",
    "",
    " function WriteVariable(s,v){",
    "    for(i=0;i<document.Form.elements.length;i++){",
    "       if (document.Form.elements[i].name==s) {",
    "          //alert(\"Wrote \"+v+\" to \"+document.Form.elements[i].name);",
    "          document.Form.elements[i].value=v;",
    "          break;",
    "       }",
    "    }  ",
    " }",
    "",
};

// The style block of every page. The red of the notices is darkened so that it reads on white.
// On a narrow screen (a phone) the editor's tab bar goes above the fields with its buttons side
// by side, and no table, field or log line is wider than the screen.
constexpr std::string_view kPageStyle =
    "<style>"
    "font[color=\"#ff0000\" i]{color:#c00000}"
    "@media (max-width:600px){"
    "body{margin:4px}"
    "table{max-width:100%}"
    "td.tabbar,td.tabfields{display:block}"
    "td.tabbar br{display:none}"
    "td.tabbar input{margin:2px}"
    "table.actions td{display:inline-block}"
    "input[type=text],input[type=password],textarea,select{max-width:55vw;box-sizing:border-box}"
    "pre{white-space:pre-wrap;overflow-wrap:anywhere}"
    "}"
    "</style>";

// The action name is compared without regard to case.
bool IsConfigurationAction(const cart::RequestContext& ctx) {
  return platform::EqualsIgnoringCase(ctx.Action, "Configuration");
}

// "Y", "y" or "1" hides the block; any other value, including an unset one, shows it.
bool HideVendorBlock() {
  std::string hide = settings::GetSetting(settings::kSectionMain, "HideCopyright");
  return platform::EqualsIgnoringCase(hide, "Y") || hide == "1";
}

}  // namespace

// The buffer is sized from File::Size, then cut to the count ReadAt returns, so a short read gives
// a shorter string.
std::string ReadTextFile(const std::string& path) {
  platform::File file(path, platform::File::Mode::kReadOnly);
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.ReadAt(0, text.data(), text.size()));
  return text;
}

void ShowPageHeader(cart::RequestContext& ctx) {
  const std::string title(settings::kProductTitle);
  // The template is read first: when it is missing the error page is all the output holds.
  std::string title_area;
  // Configuration pages never read the template, so a missing template only matters on other
  // actions.
  if (!IsConfigurationAction(ctx)) {
    title_area = settings::ReplaceText(
        ReadTextFile(ctx.AdminDir + std::string(kHeaderTemplateFile)), "<!ProgramTitle>", title);
  }
  // The background value is escaped as an HTML attribute before it goes into the body tag.
  std::string background = settings::GetSetting(settings::kSectionMain, "WebAdminBackground");

  // The content-type line and a blank line precede every byte of HTML.
  SendLine(gateway::kHtmlContentType);
  SendLine("");
  SendLine("<html lang=\"en\"><head>" + std::string(gateway::kHtmlHeadMeta) + "<title>" + title +
           " Web Admin</title>");
  // The scripts go inside head, before the style block.
  ShowPageScript(ctx);
  SendLine(kPageStyle);
  SendLine("</head><body background=\"" + gateway::EscapeHtmlAttribute(background) + "\">");
  // The Configuration page shows the title in a boxed table instead of the template.
  if (IsConfigurationAction(ctx)) {
    SendLine(
        "<center><table border=3 width=75% cellspacing=3 cellpadding=3 bgcolor=#ffffff><tr><td "
        "align=center>");
    SendLine(std::string(tabs::kFontOpen) + "<font size=+1 color=#000080><b>" + title +
             " Web Admin</b></font>" + std::string(tabs::kFontClose));
    SendLine("</td></table></center>");
  } else {
    // The template text is sent as read, with only "<!ProgramTitle>" replaced.
    SendLine(title_area);
  }
  SendLine("<hr width=75%>");
}

void ShowPageScript(cart::RequestContext& ctx) {
  for (std::string_view line : kScriptHelpers) SendLine(line);
  // Tab names compare without case; the Payment tab's SaveInfo calls LoadAll3, and the payment
  // script follows.
  if (platform::EqualsIgnoringCase(ctx.TabName, "Payment")) {
    SendLine("  function SaveInfo(){");
    SendLine("     LoadAll3();");
    SendLine("  }");
    tabs::ShowPaymentScript(ctx);
  } else if (platform::EqualsIgnoringCase(ctx.TabName, "Tulvar+")) {
    SendLine("  function SaveInfo(){");
    SendLine("  }");
    tabs::ShowPlusScript(ctx);
  } else {
    // Every other tab still gets a SaveInfo, with an empty body.
    SendLine("  function SaveInfo(){");
    SendLine("  }");
  }
  // Closes the script tag that the first helper line opened.
  SendLine("</script>");
}

void ShowPageFooter(cart::RequestContext&) {
  SendLine("<hr width=\"75%\">");
  // The closing "</center>" after this block is sent whether or not the block is shown.
  if (!HideVendorBlock()) {
    SendLine("<center><font size=1 face=\"Arial,Helvetica\"><b>");
    SendLine("Copyright &copy; Pelmar Software. All rights reserved.<br>");
    SendLine("<a href=\"" + std::string(settings::kVendorHomePage) + "\">" +
             std::string(settings::kVendorHomePage) + "</a>");
    SendLine("</b></font></font>");
  }
  SendLine("</center></body></html>");
}

void ShowVersionPage(cart::RequestContext& ctx) {
  // The version page uses the same header and footer as every other page.
  ShowPageHeader(ctx);
  SendLine("<center><font size=-1 face=Verdana,Arial,Helvetica><b>" +
           std::string(settings::kProductTitle) + " Web Admin</b><br>");
  // The build number is written with std::to_string, in a smaller font below the title.
  SendLine("<font size=1>Build " + std::to_string(settings::kBuildNumber) + "</font>");
  SendLine("</font></center>");
  ShowPageFooter(ctx);
}

}  // namespace tvr::admin
