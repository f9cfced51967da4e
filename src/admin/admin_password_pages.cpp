/*
 * Serves the administrator password: a prompt that asks for it, a form that sets or changes it,
 * and the handler both of them post to at /SaveAdminPassword. The prompt and the form each carry a
 * hidden Command (Configuration or AddClient). SaveAdminPassword reads it to choose where its
 * continue button and the way back from a wrong password lead, and /ChooseClient is the choice
 * when it is neither. The password is proved between pages by the stored encoded text in the field
 * that HiddenAdminPasswordField writes. Every comparison of passwords ignores case.
 */
#include "admin/admin_password_pages.h"

#include <string>

#include "admin/page_frame.h"
#include "admin/page_text.h"
#include "admin/passwords.h"
#include "cart/change_log.h"
#include "cart/password_encoding.h"
#include "gateway/form.h"
#include "gateway/output.h"
#include "gateway/request.h"
#include "platform/code_page.h"
#include "settings/settings.h"
#include "settings/text.h"

namespace tvr::admin {

using gateway::SendLine;
using platform::EqualsIgnoringCase;

namespace {

// Blank means empty or only what TrimBlanks removes; a blank new password is never stored.
bool IsBlank(std::string_view text) { return settings::TrimBlanks(text).empty(); }

// The way back from a refusal of SaveAdminPassword. To the prompt of a wrong password: the page
// the prompt was for (form field "Command"), which asks again. To the set/change form after
// passwords that did not match, with the proof of the admin password when the request has it.
void SendBackToPrompt(const cart::RequestContext& ctx) {
  const std::string command = ctx.FormField("Command");
  if (EqualsIgnoringCase(command, "AddClient")) {
    SendWayBack(ctx, "/AddClient", "Enter The Password Again");
  } else if (EqualsIgnoringCase(command, "Configuration")) {
    SendWayBack(ctx, "/Configuration", "Enter The Password Again",
                "<input type=hidden name=\"Action\" value=\"Configuration\">");
  } else {
    SendWayBack(ctx, "/ChooseClient", "Back To The Client List");
  }
}

// The way back after new passwords that did not match: /AddClient when Command is AddClient,
// otherwise an empty path for SendWayBack. It carries Action "Change Admin Password", and the
// proof too when the request had it.
void SendBackToPasswordForm(cart::RequestContext& ctx) {
  const bool add_client = EqualsIgnoringCase(ctx.FormField("Command"), "AddClient");
  SendWayBack(ctx, add_client ? "/AddClient" : "", "Back To The Password Form",
              "<input type=hidden name=\"Action\" value=\"Change Admin Password\">" +
                  (AdminPasswordProved(ctx) ? HiddenAdminPasswordField(StoredAdminPassword())
                                            : std::string()));
}

}  // namespace

void ShowAdminPasswordPrompt(cart::RequestContext& ctx) {
  // With no password stored there is nothing to ask for, so the prompt becomes the form that sets
  // the first one.
  if (StoredAdminPassword().empty()) {
    ShowAdminPasswordForm(ctx);
    return;
  }
  const std::string& path = ctx.Cgi().CGI_PathInfo;
  ShowPageHeader(ctx);
  SendLine("<center>");
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/SaveAdminPassword\">");
  SendLine(Wrapped("Enter Admin Password: <input type=password maxlength=15 "
                   "name=\"AdminPassword\" aria-label=\"Enter Admin Password\" autofocus>") +
           " ");
  SendLine("<input type=submit value=\" OK \">");
  // Command follows the request into SaveAdminPassword. When neither case holds, no Command is
  // sent, and the accepted password then leads to /ChooseClient.
  if (EqualsIgnoringCase(path, "/Configuration") ||
      EqualsIgnoringCase(ctx.Action, "Configuration")) {
    SendLine("<input type=hidden name=\"Command\" value=\"Configuration\">");
  } else if (EqualsIgnoringCase(path, "/AddClient")) {
    SendLine("<input type=hidden name=\"Command\" value=\"AddClient\">");
  }
  SendLine("</form></center>");
  ShowPageFooter(ctx);
}

void ShowAdminPasswordForm(cart::RequestContext& ctx) {
  // proved is false whenever nothing is stored, so a first password needs no old one. A change
  // form that is already proved leaves out Old Password and carries the hidden proof instead.
  const bool stored = !StoredAdminPassword().empty();
  const bool proved = stored && AdminPasswordProved(ctx);
  ShowPageHeader(ctx);
  SendLine("<center>");
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/SaveAdminPassword\">");
  SendLine("<table border=0 cellspacing=3 cellpadding=3>");
  SendLine("<tr><td align=center colspan=2><b>" +
           Wrapped(stored ? "Change Admin Password" : "Enter New Admin Password") + "</b></td>");
  if (stored && !proved) {
    SendLine("<tr><td>" + Wrapped("Old Password") +
             "</td><td><input type=password maxlength=15 name=\"OldPassword\" aria-label=\"Old "
             "Password\" autofocus>");
  }
  SendLine("<tr><td>" + Wrapped("New Password") +
           "</td><td><input type=password maxlength=15 name=\"NewPassword\" aria-label=\"New "
           "Password\"" +
           std::string(stored && !proved ? "" : " autofocus") + ">");
  SendLine("<tr><td>" + Wrapped("Confirm Password") +
           "</td><td><input type=password maxlength=15 name=\"ConfirmPassword\" "
           "aria-label=\"Confirm Password\">");
  SendLine("<tr><td colspan=2 align=center><input type=submit value=\" Save Password \"></td>");
  SendLine("</table>");
  // Unlike the prompt, the form sends Configuration by default: only a request to /AddClient
  // without Action Configuration sends AddClient.
  if (EqualsIgnoringCase(ctx.Action, "Configuration") ||
      !EqualsIgnoringCase(ctx.Cgi().CGI_PathInfo, "/AddClient")) {
    SendLine("<input type=hidden name=\"Command\" value=\"Configuration\">");
  } else {
    SendLine("<input type=hidden name=\"Command\" value=\"AddClient\">");
  }
  if (proved) SendLine(HiddenAdminPasswordField(StoredAdminPassword()));
  SendLine("</form></center>");
  ShowPageFooter(ctx);
}

void SaveAdminPassword(cart::RequestContext& ctx) {
  ShowPageHeader(ctx);
  SendLine("<center>");
  // The encoded text is kept beside the decoded one because the hidden proof field carries the
  // encoded form.
  const std::string stored_encoded = StoredAdminPassword();
  std::string stored = cart::DecodePassword(stored_encoded);
  std::string old = ctx.FormField("OldPassword");
  const std::string typed = ctx.FormField("AdminPassword");
  const std::string fresh = ctx.FormField("NewPassword");
  const std::string confirm = ctx.FormField("ConfirmPassword");

  // Every exit closes the centred block and sends the footer for the page begun above.
  auto finish = [&] {
    SendLine("</center>");
    ShowPageFooter(ctx);
  };

  // When setting a first password, a mismatch or a blank entry is refused here with the set form's
  // wording, before the general checks below.
  if (stored.empty()) {
    if (!EqualsIgnoringCase(fresh, confirm)) {
      SendWrappedTwoLines("<b>Passwords did not match.   Please click your web<br>",
                          "browser back button and re-enter the passwords.");
      SendBackToPasswordForm(ctx);
      return finish();
    }
    if (IsBlank(fresh)) {
      SendWrappedTwoLines("<b>You entered a blank password.   Please click your web<br>",
                          "browser back button and re-enter the passwords.");
      SendBackToPasswordForm(ctx);
      return finish();
    }
  }

  bool store = false;
  if (EqualsIgnoringCase(fresh, confirm) && !IsBlank(fresh)) {
    // A new password replaces the stored one only while none is stored or when the request
    // proves the current one: the hidden encoded field the configuration page carried into the
    // change form, or the old password typed on it.
    const bool proved = stored.empty() || EqualsIgnoringCase(typed, stored_encoded) ||
                        (!old.empty() && EqualsIgnoringCase(old, stored));
    if (proved) {
      old = fresh;
      stored = fresh;
      store = true;
    }
  } else if (!typed.empty()) {
    // From the prompt, NewPassword and ConfirmPassword are both absent: they match as "" but are
    // blank, so the typed AdminPassword becomes old, is checked against the stored password below,
    // and nothing is saved.
    old = typed;
  }

  if (!EqualsIgnoringCase(fresh, confirm)) {
    SendWrappedTwoLines("<b>New passwords did not match.   Please click your web<br>",
                        "browser back button and reenter the passwords.");
    SendBackToPasswordForm(ctx);
    return finish();
  }
  // Reached from the prompt and from a change form whose proof failed. A change form with a blank
  // new password and the right old one passes here and is accepted without saving.
  if (!store && !EqualsIgnoringCase(old, stored)) {
    SendInvalidAdminPassword();
    SendBackToPrompt(ctx);
    return finish();
  }
  // Past the checks, old is the new password when stored, or otherwise equals the stored one
  // ignoring case. Its encoding becomes the hidden proof on the continue form.
  const std::string encoded = cart::EncodePassword(old);
  if (store) {
    settings::SaveSetting(settings::kSectionMain, "AdminPassword", encoded);
    cart::LogChange(ctx, {}, "password changed (administrator)");
  }
  SendLine(Wrapped("<b>Password Accepted</b><br>"));

  // Command chooses the next page as SendBackToPrompt does, and each continue form carries the
  // encoded password in the hidden proof field.
  const std::string command = ctx.FormField("Command");
  if (EqualsIgnoringCase(command, "AddClient")) {
    SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/AddClient\">");
    SendLine(HiddenAdminPasswordField(encoded));
    SendLine("<input type=submit value=\"Click Here To Continue Add A Client\">");
  } else if (EqualsIgnoringCase(command, "Configuration")) {
    SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/Configuration\">");
    SendLine(HiddenAdminPasswordField(encoded));
    SendLine("<input type=hidden name=\"Action\" value=\"Configuration\">");
    SendLine("<input type=submit value=\"Click Here To Go To Tulvar Configuration\">");
  } else {
    SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/ChooseClient\">");
    SendLine(HiddenAdminPasswordField(encoded));
    SendLine("<input type=submit value=\"Click Here To Continue\">");
  }
  SendLine("</form>");
  finish();
}

}  // namespace tvr::admin
