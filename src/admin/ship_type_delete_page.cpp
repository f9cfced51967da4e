/*
 * Builds the page that asks once more before a shipping type is deleted. The type's name comes
 * from field LastType and is shown escaped. Two forms post back to the editor's LoadTab, and
 * SendEditorFields gives both the same client, password, tab and type fields.
 */
#include "admin/ship_type_delete_page.h"

#include <string>

#include "admin/page_frame.h"
#include "admin/page_text.h"
#include "admin/passwords.h"
#include "gateway/html_escape.h"
#include "gateway/output.h"
#include "tabs/shipping_tab.h"

namespace tvr::admin {

using gateway::SendLine;

namespace {

// The fields that bring the editor back on the Shipping tab, showing the same type.
void SendEditorFields(cart::RequestContext& ctx, const std::string& type) {
  SendLine(HiddenField("Client", ctx.ClientCode));
  SendLine(HiddenClientPasswordField(ctx.ClientPassword));
  SendLine("<input type=hidden name=\"TabName\" value=\"Shipping\">");
  SendLine(HiddenField("ShipName", type));
}

}  // namespace

void ShowShipTypeDeleteQuestion(cart::RequestContext& ctx) {
  const std::string type = ctx.FormField("LastType");
  ShowPageHeader(ctx);
  SendLine("<center>");
  SendLine(Wrapped("<b>Delete Shipping Type \"" + gateway::EscapeHtmlText(type) + "\"?</b><p>"));
  SendLine(Wrapped(gateway::EscapeHtmlText(tabs::ShipTypeDeleteQuestion())) + "<p>");
  SendLine("<table border=0 cellspacing=2 cellpadding=2><tr><td>");
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/LoadTab\">");
  SendEditorFields(ctx, type);
  SendLine("<input type=hidden name=\"SaveTab\" value=\"Shipping\">");
  SendLine(HiddenField("LastType", type));
  // Only this form carries the confirmation mark and the Delete Type button. The form for keeping
  // the type sends just the editor fields.
  SendLine("<input type=hidden name=\"ConfirmDelete\" value=\"Yes\">");
  SendLine("<input type=submit name=\"ShipTypeAction\" value=\"Delete Type\">");
  SendLine("</form></td><td>");
  SendLine("<form method=post action=\"" + ScriptPathAttribute(ctx) + "/LoadTab\">");
  SendEditorFields(ctx, type);
  SendLine("<input type=submit value=\"Keep The Type\">");
  SendLine("</form></td></table>");
  SendLine("</center>");
  ShowPageFooter(ctx);
}

}  // namespace tvr::admin
