/*
 * Decides whether a posted field's text can be stored in its column, and words the refusal when it
 * cannot. WhyRefused branches on the column's type letter. Number columns, and text columns listed
 * in kNumberTexts, go through PostedNumber and the column's width and decimals. Character and memo
 * columns go through TextRefusal. NoteRefused adds a refusal to the save notice, and FieldLabel
 * finds the label that notice names. An empty returned text means the value is accepted.
 */
#include "tabs/posted_fields.h"

#include <array>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "gateway/html_escape.h"
#include "platform/code_page.h"
#include "platform/failure.h"
#include "settings/text.h"
#include "tabs/save_changes.h"
#include "tabs/tab_fields.h"

namespace tvr::tabs {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text columns that hold a number the cart programs count on.
constexpr std::array<std::string_view, 1> kNumberTexts{"ORDERNO"};

// Matches without regard to case, so "OrderNo" also counts.
bool HoldsNumber(std::string_view column) {
  for (std::string_view c : kNumberTexts) {
    if (platform::EqualsIgnoringCase(c, column)) return true;
  }
  return false;
}

// The labels of the fields that no field table of the plain tabs draws.
struct Label {
  std::string_view column;
  std::string_view label;
};
// Searched only after the plain tabs' field tables, so a column found there keeps that label.
constexpr std::array kOtherLabels{
    Label{"TaxRate", "Flat Tax Rate"},
    Label{"OtherValue", "Other Charge"},
    Label{"MarkUpPerc", "Mark Up %"},
    Label{"ShipName", "Name"},
    Label{"Desc", "Description"},
    Label{"ShipType", "Charge Based On"},
    Label{"Unit", "Unit"},
    Label{"OtherType", "Other Charge Type"},
    Label{"UPSProduct", "UPS Product"},
    Label{"NOINFOTXT", "Info Not Given Text"},
    Label{"PAYMETHTXT", "Payment Method Text"},
    Label{"CCINVALID", "Invalid Card Text"},
};

// Digits(1) gives "1 digit" and Digits(3) gives "3 digits".
std::string Digits(int n) { return std::to_string(n) + (n == 1 ? " digit" : " digits"); }

// What a number column of `width` characters with `decimals` decimals takes.
std::string NumberTaken(int width, int decimals) {
  if (decimals <= 0) return "it takes a whole number of at most " + Digits(width);
  // The decimal point takes one place of the width: a width of 8 with 2 decimals leaves 5 digits
  // before the point.
  const int before = width - decimals - 1;
  return "it takes a number of at most " + Digits(before) + " before the decimal point and " +
         Digits(decimals) + " after it";
}

// A numeric character reference ("&#26481;", "&#x6771;") at `at`, of a code above 255: what
// the browser posts for a character the page's code page lacks. Its length, else 0.
std::size_t ForeignReference(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "&#") != 0) return 0;
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  unsigned long code = 0;
  const std::size_t first = i;
  // At most 8 digits are read, which keeps code within an unsigned long. A ninth digit leaves i on
  // a digit, so the ';' check fails.
  for (; i < text.size() && i - first < 8; ++i) {
    const char c = text[i];
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      // Setting bit 0x20 lowercases an ASCII letter, so 'A' and 'a' both give 10.
      digit = (c | 0x20) - 'a' + 10;
    } else {
      break;
    }
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
  }
  // Needs at least one digit, a closing ';' and a code above 255. "&#233;" gives 0 and "&#x6771;"
  // gives its length, 8.
  if (i == first || i >= text.size() || text[i] != ';' || code <= 255) return 0;
  return i + 1 - at;
}

}  // namespace

std::optional<double> PostedNumber(std::string_view text) {
  // Blanks and tabs are stripped from both ends. The empty text counts as 0, so a cleared number
  // field stores 0.
  text = settings::TrimBlanks(text);
  while (!text.empty() && (text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0.0;
  std::size_t i = 0;
  // One leading sign, then only digits and a single '.'. "-3.5" passes, while "1e3", "5,95" and
  // "1.2.3" return nothing.
  if (text[0] == '+' || text[0] == '-') ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // At least one digit is required, so a lone "+" or "." is refused. Texts over 40 characters are
  // refused before stod sees them.
  if (!digits || text.size() > 40) return std::nullopt;
  return std::stod(std::string(text));
}

std::string TextRefusal(std::string_view text, bool one_line) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool line_break = c == '\r' || c == '\n';
    // A control byte is refused wherever it stands. A tab always passes, and CR or LF pass only
    // when one_line is false. The first offending byte is reported, as in "0x07".
    if ((c < 0x20 && c != '\t' && !(line_break && !one_line)) || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return std::string("it takes no control characters (this holds the byte ") + code + ")";
    }
    if (one_line) {
      if (const std::size_t n = ForeignReference(text, i); n != 0) {
        return "it takes only characters of the Windows-1252 code page (the browser sent " +
               std::string(text.substr(i, n)) + " for one it lacks)";
      }
    }
  }
  return {};
}

std::string WhyRefused(engine::CBRecordset& rs, std::string_view column, std::string_view text) {
  const char type = rs.ColumnType(column);
  // 'N' and 'F' are number columns; a 'C' column counts as a number only when it is listed in
  // kNumberTexts.
  if (type == 'N' || type == 'F' || (type == 'C' && HoldsNumber(column))) {
    const std::string z(column);
    engine::FIELD4* field = engine::d4field(rs.DataHandle, z.c_str());
    const int width = static_cast<int>(engine::f4len_v(field));
    // A text column holding a number has no decimals of its own, so it takes only whole numbers.
    const int decimals = type == 'C' ? 0 : engine::f4decimals(field);
    const std::optional<double> number = PostedNumber(text);
    const std::string taken = NumberTaken(width, decimals);
    if (!number) return "not a number; " + taken;
    // A column without decimals refuses a fraction: "2.5" differs from its truncation, 2.
    if (decimals == 0 && *number != static_cast<double>(static_cast<long long>(*number))) {
      return taken;
    }
    if (type == 'C') {
      if (*number < 0) return "it takes a whole number of 0 or more";
      // A text column's limit is the digit count of the whole number: a width of 6 takes 999999
      // but not 1000000.
      if (std::to_string(static_cast<long long>(*number)).size() > static_cast<std::size_t>(width))
        return taken;
      return {};
    }
    // Number columns defer to the engine's own fit check. Any Failure it throws becomes the
    // column's "it takes" wording.
    try {
      rs.CheckFits(column, engine::Value(*number));
    } catch (const Failure&) {
      return taken;
    }
    return {};
  }
  // Character columns are checked as one line and memos are not. Other types, such as logical or
  // date, are never refused here.
  if (type == 'C' || type == 'M') return TextRefusal(text, type == 'C');
  return {};
}

void NoteRefused(cart::RequestContext& ctx, std::string_view label, std::string_view typed,
                 std::string_view reason) {
  // Control characters are shown by their code, so the page stays text.
  std::string shown;
  // Control bytes are shown as codes like "[0x0D]". The label, the shown text and the reason are
  // each escaped before they are joined into the notice.
  for (const char c : typed) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "[0x%02X]", b);
      shown += code;
    } else {
      shown += c;
    }
  }
  AddSaveNotice(ctx, "Not stored: " + gateway::EscapeHtmlText(label) + " \"" +
                         gateway::EscapeHtmlText(shown) + "\": " + gateway::EscapeHtmlText(reason) +
                         ".");
}

std::string FieldLabel(std::string_view column) {
  // Tables are searched in this order and the first match wins. With no match anywhere, the column
  // name itself is returned.
  for (auto fields :
       {GeneralFields(), TulvarFields(), CustomizeFields(), Customize2Fields(), OrdersFields()}) {
    for (const TabField& f : fields) {
      if (platform::EqualsIgnoringCase(f.column, column)) return std::string(f.label);
    }
  }
  for (const Label& l : kOtherLabels) {
    if (platform::EqualsIgnoringCase(l.column, column)) return std::string(l.label);
  }
  return std::string(column);
}

}  // namespace tvr::tabs
