/*
 * Builds the HTML form widgets that the editor tabs draw for one column of a recordset, along with
 * the number and text helpers they use. FieldWidget reads the column's type letter and notes the
 * stored value in the review for the C, L, M, F and N types. It then writes a text box, a check
 * box, a text area or a number box. A check box is named for screen readers by NamedBy, using its
 * caption with the markup stripped. GeneralNumber formats the numbers these boxes show, and
 * LeadingNumber reads the number a size text starts with. No state is shared: each function works
 * only on its arguments.
 */
#include "tabs/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cart/request_context.h"
#include "engine/value.h"
#include "gateway/html_escape.h"
#include "platform/code_page.h"
#include "settings/text.h"
#include "tabs/drawn_values.h"
#include "tabs/page_font.h"

namespace tvr::tabs {

namespace {

// Gives only whether engine::ParseNumber accepts the text; the parsed value is thrown away.
bool IsWholeNumberText(std::string_view text) {
  double ignored;
  return engine::ParseNumber(text, ignored);
}

}  // namespace

namespace {

// A caption without its markup ("line<br>break" gives "line break").
std::string StripTags(std::string_view text) {
  std::string plain;
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') {
      in_tag = true;
      // Each tag becomes one blank, so words on either side of a "<br>" stay apart.
      plain += ' ';
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      plain += c;
    }
  }
  // Runs of blanks fold to one and leading blanks drop; a trailing blank stays, so "a<br>" gives
  // "a ".
  std::string folded;
  for (char c : plain) {
    if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
    folded += c;
  }
  return folded;
}

}  // namespace

std::string FieldWidget(cart::EditorReview& review, engine::CBRecordset& rs,
                        std::string_view field_name, std::string_view size_or_label,
                        std::string_view cols) {
  // A numeric size is normalised through LeadingNumber and GeneralNumber, so " 40.0 " becomes
  // "40".
  std::string size(settings::TrimBlanks(size_or_label));
  if (size.empty()) {
    size = "30";
  } else if (IsWholeNumberText(size)) {
    size = GeneralNumber(LeadingNumber(size));
  } else {
    // The label is the untrimmed argument, not the trimmed copy; NamedBy trims it for aria-label.
    size = std::string(size_or_label);  // a label is kept as it is
  }
  const std::string name(field_name);
  // The editor's form carries what each field was drawn with (drawn_values.h).
  const char type = rs.Fields(field_name).FieldType;
  // Only these five types are noted, the same ones the switch below draws.
  if (type == 'C' || type == 'L' || type == 'M' || type == 'F' || type == 'N') {
    NoteDrawn(review, name, StoredFieldText(rs, field_name));
  }
  engine::Fields& field = rs.Fields(field_name);
  switch (field.FieldType) {
    // The display size is S, but maxlength comes from the column width field.Size.
    case 'C':
      return "<input type=text size=" + size + " name=\"" + name + "\" value=\"" +
             gateway::EscapeHtmlAttribute(field.Value.is_null() ? "" : field.Value.ToText()) +
             "\" maxlength=\"" + std::to_string(field.Size) + "\">";
    // The caption inside aria-label has its markup stripped, while the label shown in the font
    // wrapper keeps its markup as it was given.
    case 'L':
      return NamedBy("<input type=checkbox name=\"" + name + "\" value=\"Y\"" +
                         (field.Value.ToBoolean() ? " CHECKED" : "") + ">",
                     StripTags(size)) +
             std::string(tabs::kFontOpen) + size + std::string(tabs::kFontClose);
    case 'M':
      return "<textarea name=\"" + name + "\" rows=" + size +
             " wrap=physical cols=" + std::string(settings::TrimBlanks(cols)) + ">" +
             gateway::EscapeHtmlTextarea(field.Value.is_null() ? "" : field.Value.ToText()) +
             "</textarea>";
    // A null number shows as 0, and here maxlength is the display size rather than a column width.
    case 'F':
    case 'N':
      return "<input type=text size=" + size + " name=\"" + name + "\" value=\"" +
             GeneralNumber(field.Value.is_null() ? 0 : field.Value.ToNumber()) + "\" maxlength=\"" +
             size + "\">";
    default:
      return {};
  }
}

std::string NamedBy(std::string widget, std::string_view caption) {
  // (The values in the tag are escaped, so its first ">" ends it.)
  const std::size_t end = widget.find('>');
  // Anything that does not start with a tag comes back unchanged. Otherwise "<input name=\"q\">"
  // with caption " Qty " becomes "<input name=\"q\" aria-label=\"Qty\">".
  if (widget.empty() || widget[0] != '<' || end == std::string::npos) return widget;
  widget.insert(
      end, " aria-label=\"" + gateway::EscapeHtmlAttribute(settings::TrimBlanks(caption)) + "\"");
  return widget;
}

engine::Value ValueOrDefault(const engine::Value& value, const engine::Value& default_value) {
  return value.is_null() ? default_value : value;
}

// The trailing blank lets the result sit directly before the next attribute in a tag.
std::string CheckedIf(std::string_view a, std::string_view b) {
  return platform::EqualsIgnoringCase(a, b) ? "CHECKED " : "";
}

// Numbers compare exactly, with no tolerance.
std::string CheckedIf(double a, double b) { return a == b ? "CHECKED " : ""; }

std::string SelectedIf(std::string_view a, std::string_view b) {
  return platform::EqualsIgnoringCase(a, b) ? "SELECTED " : "";
}

std::vector<std::string> SplitDefinition(std::string_view text, int count) {
  std::vector<std::string> parts;
  parts.reserve(static_cast<std::size_t>(count));
  std::string_view rest = text;
  for (int i = 0; i < count; ++i) {
    std::size_t p = rest.find(cart::kItemSeparator);
    // With no separator left, the rest fills this part and, since rest no longer shrinks, every
    // later part too: "a~b" with count 3 gives a, b, b.
    if (p == std::string_view::npos) {
      parts.emplace_back(rest);
    } else {
      parts.emplace_back(rest.substr(0, p));
      rest.remove_prefix(p + 1);
    }
  }
  return parts;
}

std::string GeneralNumber(double value) {
  // Zero, infinities and NaN go to engine::FormatNumber unchanged.
  if (value == 0 || !std::isfinite(value)) return engine::FormatNumber(value);
  // Fifteen significant digits, as the general format rounds them, but always written out in
  // full: a tax rate of 0.00005 shows as 0.00005, never as 5E-05.
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // Decimals are picked so that 15 significant digits remain. For 12.5 the exponent is 1, giving
  // 13 decimals. For 0.00005 the exponent is -5, giving 19 decimals. Very large values get 0
  // decimals and print every integer digit.
  const int decimals = std::clamp(14 - exponent, 0, 330);
  // Even at the 330-decimal cap the text fits within 400 characters.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    // Trailing zeros after the point drop, then a bare point: "12.5000000000000" gives "12.5".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  // A sign counts only when digits follow it; "-x" still gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i++];
    digits = true;
  }
  // Only one point is read, so "1.2.3" gives 1.2; ".5" gives 0.5.
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number += text[i++];
      digits = true;
    }
  }
  // A sign or point alone, such as "-." or "+", yields 0.
  if (!digits) return 0;
  // The exponent is kept only when it has digits, so "12e" and "12e+" read as 12, while "1.5e3"
  // reads as 1500.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool exponent_digits = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      exponent += text[j++];
      exponent_digits = true;
    }
    if (exponent_digits) number += exponent;
  }
  // The built text holds only what was scanned, so strtod reads all of it; on overflow strtod
  // gives HUGE_VAL.
  double value = std::strtod(number.c_str(), nullptr);
  return value;  // too large for any column: the row check refuses it
}

}  // namespace tvr::tabs
