// The editor's form as a browser posts it, read from a page the program drew, and the small
// changes a test makes to it before posting it back.
#ifndef TVR_TESTS_ADMIN_DRAWN_FORM_H_
#define TVR_TESTS_ADMIN_DRAWN_FORM_H_

#include <string>

#include "admin/admin_cgi_fixture.h"

namespace tvr::admin::testing {

// What a browser posts of the editor form as drawn (its buttons left out): text and hidden
// fields, ticked boxes and radios, chosen options, text areas.
Form FormOf(const std::string& page);
// `form` with field `name` set to `value` ("" removes it: an unticked box).
Form With(Form form, const std::string& name, const std::string& value);
// `form` with one more field (a pressed button).
Form Pressing(Form form, const std::string& field, const std::string& value);
// The first value of field `name` ("" when there is none).
std::string FieldOf(const Form& form, const std::string& name);
// `form` with the Save button of its tab pressed.
Form PressingSave(const Form& form);

}  // namespace tvr::admin::testing

#endif  // TVR_TESTS_ADMIN_DRAWN_FORM_H_
