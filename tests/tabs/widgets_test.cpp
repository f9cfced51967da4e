// The form widgets and value helpers of the editor tabs.
#include "tabs/widgets.h"

#include <gtest/gtest.h>

#include "tabs/drawn_values.h"
#include "tabs/payment_items.h"
#include "tabs/sample_row_fixture.h"

namespace tvr::tabs {
namespace {

// SplitDefinition splits on ~ and always returns count parts. Surplus pieces are dropped, and
// missing ones are filled with copies of the last piece, as the first case shows.
TEST(SplitDefinitionTest, CutsIntoExactlyTheCountOfParts) {
  struct Case {
    std::string text;
    int count;
    std::vector<std::string> parts;
  };
  // The expected result is A followed by 12 copies of B, 13 parts in all.
  const std::vector<std::string> thirteen_b(12, "B");
  std::vector<std::string> a_then_b{"A"};
  a_then_b.insert(a_then_b.end(), thirteen_b.begin(), thirteen_b.end());
  const Case cases[] = {
      {"A~B", 13, a_then_b},  // the last piece fills the rest
      {"", 3, {"", "", ""}},
      {"a~b~c~d", 3, {"a", "b", "c"}},  // text after the third "~" is dropped
      {"a~~c~", 4, {"a", "", "c", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitDefinition(c.text, c.count), c.parts) << c.text;
}

// CheckedIf and SelectedIf compare text ignoring case and return the attribute with a trailing
// space, ready to be pasted into a tag; CheckedIf also compares numbers.
TEST(ValueHelpersTest, MarksAndNumbers) {
  EXPECT_EQ(CheckedIf("yes", "Yes"), "CHECKED ");
  EXPECT_EQ(CheckedIf("Yes", "No"), "");
  EXPECT_EQ(CheckedIf(5.0, 5.0), "CHECKED ");
  EXPECT_EQ(SelectedIf("text box", "Text Box"), "SELECTED ");
  EXPECT_EQ(SelectedIf("", "Text Box"), "");
  // A null value gives the supplied default, or an empty text when none is given.
  EXPECT_EQ(ValueOrDefault(engine::Value::Null()).ToText(), "");
  EXPECT_EQ(ValueOrDefault(engine::Value::Null(), "x").ToText(), "x");
  EXPECT_EQ(ValueOrDefault(engine::Value("y"), "x").ToText(), "y");

  // LeadingNumber reads the number at the start after blanks, with sign, decimal point and
  // exponent, and stops at the first other character, so 1,234 gives 1; text with no number gives
  // 0.
  const std::pair<const char*, double> numbers[] = {
      {"12.50", 12.5}, {"  7", 7},  {"12.5 kg", 12.5}, {"abc", 0},   {"", 0},
      {"-3", -3},      {".5", 0.5}, {"1e3", 1000},     {"1,234", 1}, {"+2.", 2},
  };
  for (const auto& [text, value] : numbers) EXPECT_EQ(LeadingNumber(text), value) << text;
  // GeneralNumber never uses an exponent and drops trailing zeros. 0.1 + 0.2 is
  // 0.30000000000000004 in binary, yet prints as 0.3, so the value is rounded before printing.
  EXPECT_EQ(GeneralNumber(12.5), "12.5");
  EXPECT_EQ(GeneralNumber(7), "7");
  EXPECT_EQ(GeneralNumber(0), "0");
  EXPECT_EQ(GeneralNumber(0.05975), "0.05975");
  EXPECT_EQ(GeneralNumber(0.00005), "0.00005");
  EXPECT_EQ(GeneralNumber(-0.0000125), "-0.0000125");
  EXPECT_EQ(GeneralNumber(0.1 + 0.2), "0.3");
  EXPECT_EQ(GeneralNumber(1e20), "100000000000000000000");
}

// Each item takes a fixed number of ~-separated fields: billing item 1 takes 13 and visa takes 15,
// while the payment group's first item accepts 13 or 15 but not 14. Too many fields fail as well
// as too few.
TEST(DefinitionFitsTest, CountsTheFieldsOfEachGroup) {
  const auto groups = PaymentGroups();
  const PaymentGroup& billing = groups[0];
  const PaymentGroup& payment = groups[2];
  const PaymentItem& all = payment.items[0];
  const PaymentItem& visa = payment.items[3];
  const std::string thirteen = "a~b~c~d~e~f~g~h~i~j~k~l~m";
  EXPECT_TRUE(DefinitionFits(billing, billing.items[1], thirteen));
  EXPECT_FALSE(DefinitionFits(billing, billing.items[1], thirteen + "~n"));
  EXPECT_FALSE(DefinitionFits(billing, billing.items[0], "a~b"));
  EXPECT_FALSE(DefinitionFits(payment, visa, thirteen));
  EXPECT_TRUE(DefinitionFits(payment, visa, thirteen + "~n~o"));
  EXPECT_TRUE(DefinitionFits(payment, all, thirteen));
  EXPECT_TRUE(DefinitionFits(payment, all, thirteen + "~n~o"));
  EXPECT_FALSE(DefinitionFits(payment, all, thirteen + "~n"));
}

// Values that need escaping in each widget's place.
class FieldWidgetTest : public testing::SampleRowTest {
 protected:
  // Going by the expectations below, the first text fills NAME and the second fills NOTES; between
  // them they hold quotes, angle brackets and a closing textarea tag that must not break out into
  // the page.
  FieldWidgetTest() : SampleRowTest("Say \"hi\" <b>", "\r\n</textarea><b>memo</b>") {}
};

// Quotes and angle brackets become entities both in attributes and inside the textarea. A textarea
// gets an extra CRLF after its start tag because HTML drops one newline there, which keeps the
// memo's own leading newline. The width argument sets both size and maxlength for AMOUNT, and a
// column with no widget yields an empty string.
TEST_F(FieldWidgetTest, EachTypeGetsItsWidgetWithTheValueEscaped) {
  EXPECT_EQ(FieldWidget(review_, rs_, "NAME"),
            "<input type=text size=30 name=\"NAME\" value=\"Say &quot;hi&quot; &lt;b&gt;\" "
            "maxlength=\"20\">");
  EXPECT_EQ(FieldWidget(review_, rs_, "AMOUNT", "8"),
            "<input type=text size=8 name=\"AMOUNT\" value=\"12.5\" maxlength=\"8\">");
  EXPECT_EQ(FieldWidget(review_, rs_, "ACTIVE", "Active"),
            "<input type=checkbox name=\"ACTIVE\" value=\"Y\" CHECKED aria-label=\"Active\">"
            "<font size=-1 face=\"Arial,Helvetica\">Active</font>");
  EXPECT_EQ(FieldWidget(review_, rs_, "NOTES", "5", "60"),
            "<textarea name=\"NOTES\" rows=5 wrap=physical cols=60>\r\n\r\n&lt;/textarea&gt;"
            "&lt;b&gt;memo&lt;/b&gt;</textarea>");
  EXPECT_EQ(FieldWidget(review_, rs_, "WHEN"), "");
  // Each widget that stores a value noted what it presented (a memo without its carriage
  // returns); a date column has no widget and is not noted.
  EXPECT_EQ(review_.drawn, "NAME:" + Digest("Say \"hi\" <b>") + ",AMOUNT:" + Digest("12.5") +
                               ",ACTIVE:" + Digest("Y") +
                               ",NOTES:" + Digest("\n</textarea><b>memo</b>"));
  // A check box is named by its label without the label's markup.
  EXPECT_EQ(FieldWidget(review_, rs_, "ACTIVE", "Use it<br>\"always\""),
            "<input type=checkbox name=\"ACTIVE\" value=\"Y\" CHECKED aria-label=\"Use it "
            "&quot;always&quot;\"><font size=-1 face=\"Arial,Helvetica\">Use it<br>\"always\""
            "</font>");
}

// NamedBy inserts aria-label just before the first > of the start tag. The caption is trimmed of
// surrounding blanks, and its quotes and angle brackets become entities.
TEST(NamedByTest, TheCaptionEndsTheStartTag) {
  EXPECT_EQ(NamedBy("<input type=text name=\"City\">", " City/State/Zip "),
            "<input type=text name=\"City\" aria-label=\"City/State/Zip\">");
  EXPECT_EQ(NamedBy("<select name=\"X\"><option>a</select>", "\"Send\" <Text>"),
            "<select name=\"X\" aria-label=\"&quot;Send&quot; &lt;Text&gt;\"><option>a</select>");
  EXPECT_EQ(NamedBy("<textarea rows=5>t</textarea>", "Menu HTML"),
            "<textarea rows=5 aria-label=\"Menu HTML\">t</textarea>");
  // Anything that is no element is left as it is (a column without a widget draws nothing).
  EXPECT_EQ(NamedBy("", "Name"), "");
  EXPECT_EQ(NamedBy("plain", "Name"), "plain");
}

}  // namespace
}  // namespace tvr::tabs
