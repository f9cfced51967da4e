/*
 * Builds every byte sent to the browser as CR LF-ended lines written to the system's standard
 * output. HTML pages get a content-type header, the empty line that ends it, and the opening head
 * and body tags. CSV downloads get their own header, an attachment name with unusual characters
 * replaced, and records whose fields are converted from Windows-1252 to UTF-8 and quoted where
 * needed.
 */
#include "gateway/output.h"

#include <string>

#include "platform/code_page.h"
#include "platform/system.h"

namespace tvr::gateway {

void SendLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  platform::CurrentSystem().WriteStdout(line);
}

void SendPlainHeader(std::string_view title) {
  // The header string carries an extra CR LF, so this one call emits the header line and then the
  // empty line that ends the HTTP header.
  SendLine(std::string(kHtmlContentType) + "\r\n");
  SendLine("<HTML lang=\"en\"><HEAD>" + std::string(kHtmlHeadMeta) + "<TITLE>" +
           std::string(title) + "</TITLE></HEAD>");
  SendLine("<BODY>");
}

void SendPlainFooter() { SendLine("</BODY></HTML>"); }

namespace {

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    const std::string& field = fields[i];
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      record += platform::Windows1252ToUtf8(field);
      continue;
    }
    record += '"';
    // Inside quotes each quote is doubled: the field b"c becomes "b""c".
    for (char c : platform::Windows1252ToUtf8(field)) {
      if (c == '"') record += '"';
      record += c;
    }
    record += '"';
  }
  return record;
}

}  // namespace

void SendCsvHeader(std::string_view file_name, const std::vector<std::string>& column_names) {
  std::string name;
  for (char c : file_name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    name += kept ? c : '_';
  }
  SendLine("Content-type: text/csv; charset=utf-8");
  SendLine("Content-Disposition: attachment; filename=\"" + name + "\"");
  SendLine("");
  SendLine("\xEF\xBB\xBF" + CsvRecord(column_names));
}

void SendCsvRecord(const std::vector<std::string>& fields) { SendLine(CsvRecord(fields)); }

}  // namespace tvr::gateway
