/*
 * Shows and handles a client's password pages: the prompt that asks for the client password or
 * sets a first one, the change form, and the save that writes the new password. Every page except
 * the prompt checks first that the request proves the client password or the admin password, and
 * shows the invalid-password page otherwise. The proofs travel from page to page as hidden form
 * fields, so each form hands them on to the next request. The save writes to the client row
 * already open in the session, so it needs that row to be current.
 */
#include "admin/client_password_pages.h"

#include <string>

#include "admin/page_frame.h"
#include "admin/page_text.h"
#include "admin/passwords.h"
#include "cart/change_log.h"
#include "cart/password_encoding.h"
#include "engine/query_text.h"
#include "gateway/form.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "gateway/request.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "settings/text.h"
#include "tabs/page_font.h"

namespace tvr::admin {

using gateway::SendLine;
using platform::EqualsIgnoringCase;

namespace {

// Client pages accept the client's own password or the admin password.
bool ClientOrAdminProved(cart::RequestContext& ctx) {
  return ClientPasswordProved(ctx) || AdminPasswordProved(ctx);
}

// The proofs the request brought, carried on to the next page.
void SendProofFields(cart::RequestContext& ctx) {
  // The client password is handed on whenever it is not blank, proved or not. The admin password
  // is handed on only when proved, and then as the stored value.
  if (!settings::TrimBlanks(ctx.ClientPassword).empty()) {
    SendLine(HiddenClientPasswordField(ctx.ClientPassword));
  }
  if (AdminPasswordProved(ctx)) SendLine(HiddenAdminPasswordField(StoredAdminPassword()));
}

}  // namespace

void ShowClientPasswordPrompt(cart::RequestContext& ctx) {
  // A missing and an empty stored password both count as no password yet and lead to the
  // first-password form. Anything else leads to the login form.
  std::optional<std::string> stored = StoredClientPassword(ctx);
  ShowPageHeader(ctx);
  // The form posts back to the path this request came on, so that page receives the typed
  // password.
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) +
           gateway::EscapeHtmlAttribute(ctx.Cgi().CGI_PathInfo) + "\">");
  SendLine(HiddenField("Client", ctx.ClientCode));
  SendLine("<input type=hidden name=\"TabName\" value=\"General\">");
  SendLine("<input type=hidden name=\"Step\" value=\"2\">");
  if (!stored || stored->empty()) {
    SendLine("<center><table border=0 cellspacing=2 cellpadding=2>");
    SendLine("<tr><td colspan=2>" + std::string(tabs::kFontOpen) +
             "Please enter a password to use<br>");
    SendLine("to access this client");
    SendLine("<tr><td>" + Wrapped("Password") + "</td>");
    SendLine(
        "<td><input type=password name=\"Password1\" size=15 maxlength=15 aria-label=\"Password\" "
        "autofocus>");
    SendLine("<tr><td>" + Wrapped("Confirm Password") + "</td>");
    SendLine(
        "<td><input type=password name=\"Password2\" size=15 maxlength=15 aria-label=\"Confirm "
        "Password\">");
    // The first password of a client is the administrator's to give.
    if (AdminPasswordProved(ctx)) {
      SendLine(HiddenAdminPasswordField(StoredAdminPassword()));
    } else {
      SendLine("<tr><td colspan=2>" +
               Wrapped("This client has no password yet: only the administrator can give it "
                       "one.") +
               "</td>");
      SendLine("<tr><td>" + Wrapped("Admin Password") + "</td>");
      SendLine(
          "<td><input type=password name=\"AdminPassword\" size=15 maxlength=15 aria-label=\"Admin "
          "Password\">");
      // Marks the typed admin password as entered text, unlike the stored value that the hidden
      // field in the branch above carries.
      SendLine("<input type=hidden name=\"AdminPasswordNotEncrypted\" value=\"Y\">");
    }
    SendLine(
        "<tr><td>&nbsp;</td><td><input type=submit name=\"Action\" value=\"Save "
        "Password\"></td>");
    SendLine("</table></center>");
  } else {
    SendLine("<center><table border=0 cellspacing=2 cellpadding=2>");
    SendLine("<tr><td>" + Wrapped("Enter Client Password") + "</td>");
    SendLine(
        "<td><input type=password name=\"ClientPassword\" size=15 maxlength=15 aria-label=\"Enter "
        "Client Password\" autofocus></td>");
    SendLine("<td align=center colspan=2><input type=submit value=\" OK \">");
    SendLine("</table></center>");
    // Marks the typed client password as entered text, as for the admin field.
    SendLine("<input type=hidden name=\"ClientPasswordNotEncrypted\" value=\"Y\">");
  }
  SendLine("</form>");
  ShowPageFooter(ctx);
}

void ShowClientPasswordForm(cart::RequestContext& ctx) {
  if (!ClientOrAdminProved(ctx)) {
    ShowInvalidClientPassword(ctx);
    return;
  }
  ShowPageHeader(ctx);
  SendLine("<center>");
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/SaveClientPassword\">");
  SendLine(HiddenField("Client", ctx.ClientCode));
  SendProofFields(ctx);
  SendLine("<table border=0 cellspacing=3 cellpadding=3>");
  SendLine("<tr><td align=center colspan=2><b>" + Wrapped("Change Client Password") + "</b></td>");
  SendLine("<tr><td>" + Wrapped("New Password") +
           "</td><td><input type=password maxlength=15 name=\"NewPassword\" aria-label=\"New "
           "Password\" autofocus>");
  SendLine("<tr><td>" + Wrapped("Confirm Password") +
           "</td><td><input type=password maxlength=15 name=\"ConfirmPassword\" "
           "aria-label=\"Confirm Password\">");
  SendLine("<tr><td colspan=2 align=center><input type=submit value=\" Save Password \"></td>");
  SendLine("</table>");
  SendLine("</form></center>");
  ShowPageFooter(ctx);
}

void SaveClientPassword(cart::RequestContext& ctx) {
  if (!ClientOrAdminProved(ctx)) {
    ShowInvalidClientPassword(ctx);
    return;
  }
  const std::string fresh = ctx.FormField("NewPassword");
  const std::string confirm = ctx.FormField("ConfirmPassword");
  ShowPageHeader(ctx);
  SendLine("<center>");
  // Back to the change form, with the proofs this request brought that hold.
  const std::string back_fields =
      "<input type=hidden name=\"Action\" value=\"Change Client Password\">" +
      HiddenField("Client", ctx.ClientCode) +
      (ClientPasswordProved(ctx) ? HiddenClientPasswordField(ctx.ClientPassword) : "") +
      (AdminPasswordProved(ctx) ? HiddenAdminPasswordField(StoredAdminPassword()) : "");
  // The comparison ignores case, so "Abc" and "abc" count as matching. It runs before the blank
  // check, so two different blank entries report a mismatch.
  if (!EqualsIgnoringCase(fresh, confirm)) {
    SendWrappedTwoLines("<b>Passwords did not match.   Please click your web<br>",
                        "browser back button and reenter the passwords.");
    SendWayBack(ctx, "", "Back To The Password Form", back_fields);
  } else if (settings::TrimBlanks(fresh).empty()) {
    SendWrappedTwoLines("<b>You entered a blank password.   Please click your web<br>",
                        "browser back button and reenter the passwords.");
    SendWayBack(ctx, "", "Back To The Password Form", back_fields);
  } else {
    engine::CBRecordset& rs = ctx.session.ClientRS();
    // An Eof row here means no client row is current. Both throws happen before anything is
    // written.
    if (rs.Eof()) throw Failure(err::kInvalidCall, "The client is not open");
    rs.Edit(true);
    // Edit(true) leaving the recordset at Eof is taken as a failed lock.
    if (rs.Eof()) throw Failure(err::kLockFailed);
    // The column gets the encoded form.
    rs.Fields("password", engine::Value(cart::EncodePassword(fresh)));
    rs.Update();
    // The change is logged only after Update returned, so a throw above logs nothing.
    cart::LogChange(ctx, ctx.ClientCode, "password changed");
    SendLine(Wrapped("<b>Password Accepted</b><br>"));
    SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/LoadTab\">");
    SendLine(HiddenField("Client", ctx.ClientCode));
    // The new password in plain text rides along, so the next page proves with it instead of the
    // old one.
    SendLine(HiddenClientPasswordField(fresh));
    SendLine("<input type=hidden name=\"TabName\" value=\"General\">");
    SendLine("<input type=submit value=\"Click Here To Continue\">");
    SendLine("</form>");
  }
  SendLine("</center>");
  ShowPageFooter(ctx);
}

}  // namespace tvr::admin
