// What a posted field may hold before a save stores it. A field whose text its column cannot
// take is not stored: the save leaves it as stored, stores the other fields of the form and
// names it in the save notice with what was typed and what it takes.
//
// - Number fields (number columns, and the text columns that hold a number, "ORDERNO"): blanks
//   around the text are ignored and the empty text is 0; anything else must be a decimal number
//   (an optional sign, digits, at most one decimal point) that fits the column; a column
//   without decimals takes a whole number.
// - Text fields: no control characters (bytes below 0x20 and 0x7F; a memo keeps its line
//   breaks and tabs), and in a one-line text no character outside Windows-1252, which the
//   browser posts as a numeric reference ("&#26481;"). A memo holds HTML, where such a
//   reference is the character itself, so it keeps them.
#ifndef TVR_TABS_POSTED_FIELDS_H_
#define TVR_TABS_POSTED_FIELDS_H_

#include <optional>
#include <string>
#include <string_view>

#include "cart/request_context.h"
#include "engine/cb_recordset.h"

namespace tvr::tabs {

// The number a posted text holds: blanks around it ignored, an optional sign, digits with at
// most one decimal point (at least one digit); the empty text is 0. Nothing for any other text
// ("abc", "5,95", "1e3", "ten").
std::optional<double> PostedNumber(std::string_view text);

// Why `text` posted for `column` of `rs`'s table cannot be stored there ("it takes a whole
// number of at most 3 digits"), or the empty text when it can.
std::string WhyRefused(engine::CBRecordset& rs, std::string_view column, std::string_view text);

// The reason for a text that no text field takes (a control character, a character outside
// Windows-1252 when `one_line`), or the empty text.
std::string TextRefusal(std::string_view text, bool one_line);

// Says in the save notice that field `label` was not stored: what was typed and `reason`.
void NoteRefused(cart::RequestContext& ctx, std::string_view label, std::string_view typed,
                 std::string_view reason);

// The label the editor shows for a column of its tabs (the column name when it has none).
std::string FieldLabel(std::string_view column);

}  // namespace tvr::tabs

#endif  // TVR_TABS_POSTED_FIELDS_H_
