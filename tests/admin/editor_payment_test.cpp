// The Payment tab: its three sub-tabs, the hidden item definitions, their save with the field
// count checked, and the reset to the defaults.
#include <string>

#include "admin/editor_fixture.h"
#include "cart/client_defaults.h"

namespace tvr::admin::testing {
namespace {

// The Billing first-name definition as it is stored before any save. It has 13 "~"-separated
// fields, the count a Billing definition must have.
const std::string kFName = "FName~Yes~Yes~2~First Name~30~-1~Arial,Helvetica~~No~No~~";

class PaymentTabTest : public EditorTest {
 protected:
  // Saves the sub-tab `sub_tab` with `fields`, pressing its Save button.
  std::string SaveSubTab(const std::string& sub_tab, const std::string& action, Form fields) {
    // The sub-tab to store and the button pressed in it (for example BillingAction=Save) go after
    // `fields`. Everything is then passed to Save under the tab name "Payment".
    fields.emplace_back("PaymentTabToSave", sub_tab);
    fields.emplace_back(action, "Save");
    return Save("Payment", fields);
  }
};

TEST_F(PaymentTabTest, BillingSubTabCarriesEveryDefinitionAndShowsTheChosenItem) {
  // The caption is padded as the Payment button sends it. With no PaymentTab field, the Billing
  // sub-tab is drawn, and its hidden PaymentTabToSave names that sub-tab for the next save.
  const std::string page = Open("   Payment    ");
  EXPECT_TRUE(Has(page,
                  "<input type=hidden name=\"PaymentTabToSave\" value=\"Billing "
                  "Information\">"));
  // Switching sub-tab is a submit that runs SaveInfo first, and SaveInfo calls LoadAll3 (see the
  // script checked at the end).
  EXPECT_TRUE(Has(page,
                  "<td align=center><input type=submit name=\"PaymentTab\" "
                  "value=\"Shipping Information\" OnClick=\"SaveInfo()\"></td>"));
  // Every group's definitions travel along.
  EXPECT_TRUE(Has(page, "  <input type=hidden name=\"B_FName\" value=\"" + kFName + "\">"));
  // Shipping (S_) and payment definitions are hidden fields on the Billing sub-tab too. S_Same has
  // 13 fields and AMEX has 15.
  EXPECT_TRUE(Has(page,
                  "  <input type=hidden name=\"S_Same\" value=\"Same~Yes~~15~Shipping Info "
                  "Same as Billing~~-1~Arial,Helvetica~~No~No~~Check Box\">"));
  EXPECT_TRUE(Has(page,
                  "  <input type=hidden name=\"AMEX\" value=\"Amex~Yes~Yes~5~American "
                  "Express~30~-1~Arial,Helvetica~~No~No~~~Yes~AMEX\">"));
  EXPECT_TRUE(Has(page,
                  "name=\"B_All_Text\" value=\"Billing Information\" "
                  "aria-label=\"Billing Title\">"));
  EXPECT_TRUE(Has(page,
                  "name=\"B_All_Default\" value=\"(empty required field)\" "
                  "aria-label=\"Info Not Given\">"));
  // A multiple list whose change calls LoadBilling, which is defined in the page script checked
  // below.
  EXPECT_TRUE(Has(page,
                  "<select name=\"BillingItems\" multiple size=10 aria-label=\"Billing "
                  "Information\" OnChange=\"LoadBilling()\">"));
  // With no item chosen, the first item, B_FName, is selected, and the editor fields show its
  // label "First Name".
  EXPECT_TRUE(Has(page, "<option SELECTED value=\"B_FName\">First Name\r\n"));
  EXPECT_TRUE(Has(page, "<option value=\"B_Other10\">Other 10\r\n"));
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"CurrentBillingItem\" value=\"First Name\">"));
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"B_Show\" value=\"Yes\" CHECKED  "
                  "aria-label=\"Show: Yes\">"));
  EXPECT_TRUE(Has(page, "name=\"B_Text\" value=\"First Name\" aria-label=\"Text\">"));
  // An empty type selects the first option.
  EXPECT_TRUE(
      Has(page,
          "<select name=\"B_Type\" aria-label=\"Type\"><option SELECTED value=\"Text Box\">Text "
          "Box<option value=\"Check Box\">"));
  // The card validation fields are drawn only on the Payment sub-tab, not on this one.
  EXPECT_FALSE(Has(page, "P_CCValidation"));
  EXPECT_TRUE(Has(page,
                  "<input type=submit name=\"BillingAction\" value=\"Save\" "
                  "OnClick=\"LoadAll3()\">"));
  // The reset asks first: the script's confirmation marks the post confirmed.
  EXPECT_TRUE(Has(page,
                  "<input type=hidden name=\"ConfirmReset\" value=\"\">\r\n<input type=submit "
                  "name=\"BillingAction\" value=\"Set Payment Values To Default\" "
                  "OnClick=\"return ConfirmPaymentReset()\">"));
  EXPECT_TRUE(Has(page,
                  "   var PaymentResetQuestion = \"Set Payment Values To Default replaces "
                  "every item definition of all three groups, Billing Information,"));
  // The page head carries the item editor's script, which the Save buttons run.
  EXPECT_TRUE(
      Has(page, "  function SaveInfo(){\r\n     LoadAll3();\r\n  }\r\n   var Delim = \"~\";"));
  EXPECT_TRUE(Has(page, "   function LoadBilling() { LoadGroup(PaymentGroups[0]); }\r\n"));
}

TEST_F(PaymentTabTest, PaymentSubTabShowsThePaymentFieldsOfTheChosenItem) {
  // The PaymentTab field picks the Payment Information sub-tab even though the tab named is
  // "General". PaymentItems makes Visa the current item.
  const std::string page =
      Open("General", {{"PaymentTab", "Payment Information"}, {"PaymentItems", "Visa"}});
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"CurrentPaymentItem\" value=\"Visa\">")) << page;
  EXPECT_TRUE(Has(page, "<option SELECTED value=\"Visa\">Visa"));
  EXPECT_TRUE(Has(page,
                  "<input type=radio name=\"P_PaymentMethod\" value=\"Yes\" CHECKED  "
                  "aria-label=\"Pay Method: Yes\">"));
  // The option list may end right after Visa or go on with another option; either drawing passes.
  EXPECT_TRUE(Has(page, "<option SELECTED value=\"Visa\">Visa</select>") ||
              Has(page, "<option SELECTED value=\"Visa\">Visa<option"));
  // NoInfoTxt shows the stored client text, still at its default here.
  EXPECT_TRUE(Has(page, "name=\"NoInfoTxt\" value=\"(empty required field)\""));
  // The reset button appears on the Billing sub-tab but not on this one.
  EXPECT_FALSE(Has(page, "value=\"Set Payment Values To Default\""));
}

TEST_F(PaymentTabTest, DefinitionsWithTheWrongFieldCountAreKeptAsTheyWere) {
  // This definition has 13 fields, with quotes and angle brackets in its label. It is accepted and
  // stored verbatim.
  const std::string fname = "FName~No~No~2~Your \"first\" <name>~20~-1~Arial,Helvetica~~No~No~~";
  // The "~" in "Last~Name" splits the label and gives 14 fields, one too many.
  const std::string lname_with_tilde =
      "LName~Yes~Yes~3~Last~Name~30~-1~Arial,Helvetica~~No~No~~";  // a "~" typed in the label
  std::string page = SaveSubTab("Billing Information", "BillingAction",
                                {{"B_FName", fname}, {"B_LName", lname_with_tilde}});
  const Row row = ClientRow("payment", {"B_FName", "B_LName"});
  EXPECT_EQ(row.at("B_FName"), fname);
  // A refused definition leaves the stored one unchanged, here its default with the label "Last
  // Name".
  EXPECT_EQ(row.at("B_LName"), "LName~Yes~Yes~3~Last Name~30~-1~Arial,Helvetica~~No~No~~");
  // The notice names each refused item by its stored label.
  EXPECT_TRUE(Has(page,
                  "Not stored, because a definition must have the fields of its group and "
                  "no \"~\" in its texts: Last Name."))
      << page;
  // The stored text comes back unchanged, escaped in the page.
  EXPECT_TRUE(Has(page,
                  "  <input type=hidden name=\"B_FName\" value=\"FName~No~No~2~Your "
                  "&quot;first&quot; &lt;name&gt;~20~"));

  // Payment items have 15 fields; their "(All)" item 13 or 15.
  const std::string all13 = "All~~~0~Pay~~-1~Arial,Helvetica~~Yes~No~(empty required field)~";
  // all13 has 13 fields and is accepted for "All". The Visa definition also has 13, two short of a
  // payment item's 15, so it is refused.
  page = SaveSubTab("Payment Information", "PaymentAction",
                    {{"All", all13},
                     {"Visa", "Visa~Yes~Yes~3~Visa~30~-1~Arial,Helvetica~~No~No~~"},
                     {"NoInfoTxt", "(missing)"}});
  EXPECT_EQ(ClientRow("payment", {"All"})["All"], all13);
  // Visa keeps its stored 15-field default.
  EXPECT_EQ(ClientRow("payment", {"Visa"})["Visa"],
            "Visa~Yes~Yes~3~Visa~30~-1~Arial,Helvetica~~No~No~~~Yes~Visa");
  // NoInfoTxt, posted with the payment definitions, is stored in the client table even though Visa
  // was refused.
  EXPECT_EQ(ClientRow("client", {"NoInfoTxt"})["NoInfoTxt"], "(missing)");
  EXPECT_TRUE(Has(page, "in its texts: Visa."));
}

TEST_F(PaymentTabTest, ShippingSubTabStoresItsBoxes) {
  // Ticked boxes post "Yes" and are stored as "True". The row comes back with its code column as
  // well.
  SaveSubTab("Shipping Information", "ShippingAction", {{"SeperShip", "Yes"}, {"SHIP2COL", "Yes"}});
  EXPECT_EQ(ClientRow("client", {"SeperShip", "SHIP2COL"}),
            (Row{{"code", "ACME"}, {"SeperShip", "True"}, {"SHIP2COL", "True"}}));
  // This save leaves SeperShip out, as a browser does for an unticked box, so it is stored as
  // "False".
  const std::string page =
      SaveSubTab("Shipping Information", "ShippingAction", {{"SHIP2COL", "Yes"}});
  EXPECT_EQ(ClientRow("client", {"SeperShip"})["SeperShip"], "False");
  // The redrawn sub-tab ticks only the box stored as true.
  EXPECT_TRUE(Has(page,
                  "<input type=checkbox name=\"SHIP2COL\" value=\"Yes\" CHECKED aria-label=\"Show "
                  "two columns on billing/shipping table\">"));
  EXPECT_TRUE(Has(page,
                  "<input type=checkbox name=\"SeperShip\" value=\"Yes\" aria-label=\"Use "
                  "Separate Shipping Address\">"));
}

TEST_F(PaymentTabTest, ResetWritesEveryDefaultAndIgnoresThePostedDefinitions) {
  // Non-default values are stored first so the reset has something to replace: both boxes, the
  // Check definition and PayMethTxt.
  SaveSubTab("Shipping Information", "ShippingAction", {{"SeperShip", "Yes"}, {"SHIP2COL", "Yes"}});
  SaveSubTab("Payment Information", "PaymentAction",
             {{"Check", "Check~No~No~1~Cheque~30~-1~Arial,Helvetica~~No~No~~~Yes~(None)"},
              {"PayMethTxt", "How"}});
  // The posted B_FName differs from its default and must not survive. ConfirmReset=Yes is the
  // confirmation the script's question would send.
  const std::string page = Save("Payment", {{"PaymentTabToSave", "Billing Information"},
                                            {"B_FName", "FName~No~No~2~x~30~-1~A~~No~No~~"},
                                            {"BillingAction", "Set Payment Values To Default"},
                                            {"ConfirmReset", "Yes"}});
  std::vector<std::string> columns;
  // The default list drives both the columns read and the values expected, so each default it
  // holds is checked.
  for (const auto& [column, definition] : cart::PaymentDefaultDefinitions()) {
    columns.emplace_back(column);
  }
  const Row row = ClientRow("payment", columns);
  for (const auto& [column, definition] : cart::PaymentDefaultDefinitions()) {
    EXPECT_EQ(row.at(std::string(column)), definition) << column;
  }
  // The client texts return to their defaults and SeperShip to "False". SHIP2COL, ticked above,
  // stays "True" through the reset.
  EXPECT_EQ(ClientRow("client", {"SeperShip", "NoInfoTxt", "PayMethTxt", "CCInvalid", "SHIP2COL"}),
            (Row{{"code", "ACME"},
                 {"SeperShip", "False"},
                 {"NoInfoTxt", "(empty required field)"},
                 {"PayMethTxt", "Payment Method"},
                 {"CCInvalid", "Invalid Credit Card Number"},
                 {"SHIP2COL", "True"}}));
  // After the reset, the Billing sub-tab is drawn again.
  EXPECT_TRUE(Has(page,
                  "<input type=hidden name=\"PaymentTabToSave\" value=\"Billing "
                  "Information\">"));
  EXPECT_TRUE(Has(page, "Payment tab saved."));
}

// Without the confirmation (a browser that runs no script) the reset is a question that names
// what it replaces and stores nothing; its own button posts the confirmed reset, the other goes
// back to the tab.
TEST_F(PaymentTabTest, AnUnconfirmedResetAsksFirstAndStoresNothing) {
  const std::string check = "Check~No~No~1~Cheque~30~-1~Arial,Helvetica~~No~No~~~Yes~(None)";
  SaveSubTab("Payment Information", "PaymentAction", {{"Check", check}, {"PayMethTxt", "How"}});
  const Form reset = {{"PaymentTabToSave", "Billing Information"},
                      {"B_FName", "FName~No~No~2~x~30~-1~A~~No~No~~"},
                      {"BillingAction", "Set Payment Values To Default"}};
  // An empty confirmation, as the hidden field posts without script, and an explicit "No" both
  // count as unconfirmed.
  for (const std::string confirmation : {"", "No"}) {
    Form form = reset;
    form.emplace_back("ConfirmReset", confirmation);
    const std::string page = Save("Payment", form);
    // Check keeps the value saved above and B_FName keeps its default. The B_FName posted with the
    // reset is not stored.
    EXPECT_EQ(ClientRow("payment", {"Check", "B_FName"}),
              (Row{{"code", "ACME"}, {"Check", check}, {"B_FName", kFName}}))
        << confirmation;
    EXPECT_EQ(ClientRow("client", {"PayMethTxt"})["PayMethTxt"], "How");
    EXPECT_TRUE(Has(page, "<b>Set Payment Values To Default?</b>")) << page;
    EXPECT_TRUE(Has(page, "Billing Information, Shipping Information and Payment Information"));
    // The question's form holds ConfirmReset=Yes in a hidden field beside the reset button, so
    // pressing that button needs no script.
    EXPECT_TRUE(Has(page,
                    "<input type=hidden name=\"ConfirmReset\" value=\"Yes\">\r\n<input "
                    "type=submit name=\"BillingAction\" value=\"Set Payment Values To "
                    "Default\">"));
    EXPECT_TRUE(Has(page, "<input type=submit value=\"Keep The Current Values\">"));
    // The question page draws no editor, so no definition fields come with it.
    EXPECT_FALSE(Has(page, "name=\"B_FName\""));  // no editor page behind the question
  }

  // The question's own forms: keeping shows the tab as stored, the reset button resets.
  Form keep = Proof();
  // The keep form, built on Proof(), asks for the Payment tab's Billing sub-tab and presses no
  // save.
  keep.insert(keep.end(), {{"TabName", "Payment"}, {"PaymentTab", "Billing Information"}});
  std::string page = Post("/LoadTab", keep);
  EXPECT_TRUE(Has(page, "<input type=hidden name=\"Check\" value=\"" + check + "\">"));
  EXPECT_FALSE(Has(page, "tab saved."));
  // The confirmed reset repeats the question's form: the sub-tab, SaveTab, ConfirmReset=Yes and
  // the pressed button.
  Form confirmed = Proof();
  confirmed.insert(confirmed.end(), {{"TabName", "Payment"},
                                     {"PaymentTabToSave", "Billing Information"},
                                     {"SaveTab", "Payment"},
                                     {"ConfirmReset", "Yes"},
                                     {"BillingAction", "Set Payment Values To Default"}});
  page = Post("/LoadTab", confirmed);
  // Only the Check column is compared here. The whole default set is compared in the
  // confirmed-reset test above.
  for (const auto& [column, definition] : cart::PaymentDefaultDefinitions()) {
    if (column == "Check") {
      EXPECT_EQ(ClientRow("payment", {"Check"})["Check"], definition);
    }
  }
  // PayMethTxt, set to "How" earlier, is back at its default "Payment Method".
  EXPECT_EQ(ClientRow("client", {"PayMethTxt"})["PayMethTxt"], "Payment Method");
  EXPECT_TRUE(Has(page, "Payment tab saved."));
  EXPECT_TRUE(Has(page,
                  "<input type=hidden name=\"PaymentTabToSave\" value=\"Billing "
                  "Information\">"));
}

TEST_F(PaymentTabTest, AnUnknownSubTabIsShownEscapedAndStoresNothing) {
  const std::string bad = "<b>Nope</b>";
  // The unknown sub-tab name is shown in the page with its markup escaped, never as a live tag.
  std::string page = Open("Payment", {{"PaymentTab", bad}});
  EXPECT_TRUE(Has(page, "PaymentTab = &lt;b&gt;Nope&lt;/b&gt;"));
  EXPECT_FALSE(Has(page, "<b>Nope"));
  // A save under an unknown sub-tab changes neither the payment definition nor the client text
  // posted with it.
  page = Save("Payment", {{"PaymentTabToSave", bad}, {"B_FName", "x"}, {"NoInfoTxt", "x"}});
  EXPECT_EQ(ClientRow("payment", {"B_FName"})["B_FName"], kFName);
  EXPECT_EQ(ClientRow("client", {"NoInfoTxt"})["NoInfoTxt"], "(empty required field)");
}

}  // namespace
}  // namespace tvr::admin::testing
