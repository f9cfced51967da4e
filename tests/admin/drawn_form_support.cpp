/*
 * Reads the editor form out of a drawn page as a browser would post it, and builds the altered
 * copies that tests post back. FormOf walks the tags of the form named "Form". It uses Attributes
 * to split each tag and Unescaped to turn entities back into text, and collects ordered name/value
 * pairs. With, Pressing and PressingSave each work on a copy of a Form and return the changed one,
 * so one drawn form can feed several posts. FieldOf reads a field back, for example the SaveTab
 * name that PressingSave builds its Action from.
 */
#include "admin/drawn_form.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace tvr::admin::testing {

namespace {

// Decodes the five entities the pages use. "&amp;" goes last so that "&amp;lt;" yields the text
// "&lt;" rather than "<".
std::string Unescaped(std::string text) {
  static const std::pair<std::string, std::string> kEntities[] = {
      {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, c] : kEntities) {
    for (std::size_t p; (p = text.find(entity)) != std::string::npos;)
      text.replace(p, entity.size(), c);
  }
  return text;
}

// The attributes of the tag starting at `at` (just after its name): lower-case name -> value
// (a flag has the empty value); `end` gets the position after the tag's ">".
std::map<std::string, std::string> Attributes(const std::string& page, std::size_t at,
                                              std::size_t& end) {
  std::map<std::string, std::string> attributes;
  std::size_t i = at;
  // Only a space separates attributes, and scanning stops at the tag's ">".
  while (i < page.size() && page[i] != '>') {
    if (page[i] == ' ') {
      ++i;
      continue;
    }
    // A name ends at a space, "=" or ">". A name with no "=" is a flag: `type=radio name="B_Show"
    // CHECKED` gives {type: radio, name: B_Show, checked: ""}.
    std::size_t name_end = page.find_first_of(" =>", i);
    std::string name = page.substr(i, name_end - i);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    i = name_end;
    std::string value;
    if (page[i] == '=') {
      ++i;
      // A quoted value runs to the next double quote and may hold spaces or ">". An unquoted value
      // ends at a space or ">".
      if (page[i] == '"') {
        const std::size_t close = page.find('"', i + 1);
        value = page.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t stop = page.find_first_of(" >", i);
        value = page.substr(i, stop - i);
        i = stop;
      }
    }
    attributes[name] = Unescaped(value);
  }
  // The caller resumes scanning just past the ">".
  end = i + 1;
  return attributes;
}

// Lengths must match too, so "fax" equals "Fax" but not "Fax2".
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return std::ranges::equal(a, b,
                            [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

Form FormOf(const std::string& page) {
  // Only the tags from the form named "Form" up to its first "</form>" are read, so other forms on
  // the page are ignored.
  const std::size_t start = page.find("name=\"Form\">");
  const std::size_t stop = page.find("</form>", start);
  Form form;
  // Tags other than input, textarea and select only move the scan on by one character.
  for (std::size_t at = start; (at = page.find('<', at)) < stop;) {
    std::size_t end = at + 1;
    if (page.compare(at, 7, "<input ") == 0) {
      auto a = Attributes(page, at + 7, end);
      // An input with no type counts as a text box. Names were lower-cased, so CHECKED is found as
      // "checked".
      const std::string type = a.count("type") ? a["type"] : "text";
      const bool ticked = a.count("checked") > 0;
      // Buttons and unnamed inputs post nothing, and boxes and radios post only when ticked.
      if (type == "submit" || type == "button" || a["name"].empty()) {
      } else if (type == "checkbox" || type == "radio") {
        if (ticked) form.emplace_back(a["name"], a["value"]);
      } else {
        form.emplace_back(a["name"], a["value"]);
      }
    } else if (page.compare(at, 10, "<textarea ") == 0) {
      auto a = Attributes(page, at + 10, end);
      const std::size_t close = page.find("</textarea>", end);
      std::string text = page.substr(end, close - end);
      // Drops the one leading CRLF that a browser ignores after the opening tag.
      if (text.starts_with("\r\n")) text.erase(0, 2);
      form.emplace_back(a["name"], Unescaped(text));
      // Resuming at the closing tag keeps markup inside the text from being read as fields.
      end = close;
    } else if (page.compare(at, 8, "<select ") == 0) {
      auto a = Attributes(page, at + 8, end);
      const std::size_t close = page.find("</select>", end);
      std::string first;
      bool chosen = false;
      // Each SELECTED option adds a pair, so a multiple list can post several values under one
      // name.
      for (std::size_t o = end; (o = page.find("<option ", o)) < close;) {
        std::size_t after = o;
        auto option = Attributes(page, o + 8, after);
        if (first.empty()) first = option["value"];
        if (option.count("selected")) {
          form.emplace_back(a["name"], option["value"]);
          chosen = true;
        }
        o = after;
      }
      // A single-choice list with nothing marked posts its first non-empty option value. A
      // multiple list with nothing marked posts nothing.
      if (!chosen && !a.count("multiple")) form.emplace_back(a["name"], first);
      end = close;
    }
    at = end;
  }
  return form;
}

Form With(Form form, const std::string& name, const std::string& value) {
  // Removes every field of that name regardless of case, then appends the new one at the end. For
  // example, With(form, "State1", "") clears State1.
  std::erase_if(form, [&](const auto& f) { return EqualsIgnoringCase(f.first, name); });
  if (!value.empty()) form.emplace_back(name, value);
  return form;
}

Form Pressing(Form form, const std::string& field, const std::string& value) {
  // Nothing is removed first, so a name already present is posted twice.
  form.emplace_back(field, value);
  return form;
}

std::string FieldOf(const Form& form, const std::string& name) {
  for (const auto& [n, v] : form) {
    // The match is case-sensitive, and the first occurrence wins.
    if (n == name) return v;
  }
  return {};
}

Form PressingSave(const Form& form) {
  // SaveTab "General" gives Action="Save General Tab". A form without SaveTab gives "Save  Tab".
  return Pressing(form, "Action", "Save " + FieldOf(form, "SaveTab") + " Tab");
}

}  // namespace tvr::admin::testing
