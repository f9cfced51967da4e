// The order list's CSV exports, parsed back with Python's csv module and held against the
// tables as Python's dbfread reads them: every live order of the client (or those a search
// found) newest first, their item lines, quoting, UTF-8 with a byte-order mark, the header.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "admin/maintenance_fixture.h"
#include "support/db_test_support.h"
#include "support/temp_dir.h"

namespace tvr::admin::testing {
namespace {

// Reads the CSV file argv[1] (kind argv[2]: "orders" or "items", client argv[3], system
// directory argv[4], search text argv[5]) and prints "ok" when it holds exactly what the
// tables hold, else what differs.
constexpr char kCheck[] = R"PY(
import csv, sys, os, dbfread
path, kind, client, data, find = sys.argv[1:6]
find = os.fsencode(find).decode('cp1252')
raw = open(path, 'rb').read()
if not raw.startswith(b'\xef\xbb\xbf'): sys.exit('no byte-order mark')
unquoted = __import__('re').sub(rb'"(?:[^"]|"")*"', b'', raw)  # a field may hold a line end
if b'\n' in unquoted.replace(b'\r\n', b''): sys.exit('a line ends without CR')
rows = list(csv.reader(__import__("io").StringIO(raw[3:].decode("utf-8"), newline="")))
def table(name):
    return list(dbfread.DBF(os.path.join(data, name + '.dbf'), encoding='cp1252',
                            char_decode_errors='strict'))
def text(v):
    return '' if v is None else str(v).strip(' ')
def sheet(v):
    v = text(v)
    return "'" + v if v[:1] in ('=', '+', '-', '@', '\t', '\r', '\n') else v
def money(v):
    return '' if v is None else '%.2f' % v
orders = [o for o in table('orders') if text(o['CODE']) == client]
customers = {}
for c in table('customer'):
    if text(c['CODE']) == client: customers.setdefault(text(c['ORDERNO']), c)
def found(o):
    c = customers.get(text(o['ORDERNO']), {})
    hay = [text(o['ORDERNO'])] + [text(c.get(k)) for k in ('B_FNAME', 'B_LNAME', 'B_COMPANY', 'B_EMAIL', 'B_CITY')]
    hay.append(text(c.get('B_FNAME')) + ' ' + text(c.get('B_LNAME')))
    return not find or any(find.lower() in h.lower() for h in hay)
orders = [o for o in orders if found(o)]
orders.sort(key=lambda o: (o['ORDERDATE'] is not None, o['ORDERDATE'] or 0, text(o['ORDERTIME'])), reverse=True)
if kind == 'orders':
    want = [['Order No', 'Date', 'Time', 'First Name', 'Last Name', 'Company', 'E-mail', 'City',
             'Pay Method', 'Sub Total', 'Shipping', 'Tax', 'Total', 'New', 'Ship First Name',
             'Ship Last Name', 'Ship Company', 'Ship Address', 'Ship Address 2', 'Ship City',
             'Ship State', 'Ship Zip', 'Ship Country', 'Phone', 'Ship Phone', 'Shipping Type']]
    for o in orders:
        c = customers.get(text(o['ORDERNO']), {})
        want.append([sheet(o['ORDERNO']), o['ORDERDATE'].isoformat() if o['ORDERDATE'] else '',
                     sheet(o['ORDERTIME'])] +
                    [sheet(c.get(k)) for k in ('B_FNAME', 'B_LNAME', 'B_COMPANY', 'B_EMAIL', 'B_CITY')] +
                    [sheet(o['PAYMETHOD']), money(o['SUBTOTAL']), money(o['SHIPPING']),
                     money(o['TAX']), money(o['TOTAL']), 'Yes' if o['NEW'] else ''] +
                    [sheet(c.get(k)) for k in ('S_FNAME', 'S_LNAME', 'S_COMPANY', 'S_ADDR', 'S_ADDR2',
                                               'S_CITY', 'S_STATE', 'S_ZIP', 'S_COUNTRY', 'B_PHONE',
                                               'S_PHONE')] + [sheet(o['SHIPTYPE'])])
else:
    numbers = {text(o['ORDERNO']) for o in orders}
    want = [['Order No', 'Qty', 'Part No', 'Item', 'Options', 'Price']]
    for i in table('orditems'):
        if text(i['CODE']) == client and text(i['ORDERNO']) in numbers:
            want.append([sheet(i['ORDERNO']), '' if i['QTY'] is None else '%g' % i['QTY'],
                         sheet(i['PARTNO']), sheet(i['ITEM']), sheet(i['OPT']), money(i['PRICE'])])
if rows != want:
    wrong = [i for i, (a, b) in enumerate(zip(rows, want)) if a != b]
    print('rows', len(rows), 'want', len(want))
    if wrong: print('first wrong row', wrong[0], 'got', rows[wrong[0]], 'want', want[wrong[0]])
else:
    print('ok')
)PY";

class OrderExportTest : public MaintenanceTest {
 protected:
  OrderExportTest() {
    // Order 001002 has no date and 001003 is deleted below. The order numbered "=1+2" sorts as the
    // oldest dated ACME order.
    Append("orders",
           {OrderRow("ACME", "001000",
                     {{"orderdate", "20250110"},
                      {"OrderTime", "09:00:00"},
                      {"New", "T"},
                      {"PayMethod", "Visa"},
                      {"SubTotal", "10"},
                      {"Shipping", "2.5"},
                      {"Tax", "0.75"},
                      {"Total", "13.25"}}),
            OrderRow("ACME", "001001",
                     {{"orderdate", "20250111"},
                      {"OrderTime", "08:00:00"},
                      {"New", "F"},
                      {"PayMethod", "-Check"},
                      {"Total", "3"}}),
            // Left without date, amounts or customer row.
            OrderRow("ACME", "001002"), OrderRow("ACME", "001003", {{"orderdate", "20250112"}}),
            // Every text a spreadsheet would run as a formula, whatever its column; a negative
            // amount stays a number.
            OrderRow("ACME", "=1+2",
                     {{"orderdate", "20250109"},
                      {"OrderTime", "@NOW()"},
                      {"PayMethod", "\x02Tab"},
                      {"ShipType", "+Air"},
                      {"SubTotal", "-4.5"},
                      {"Total", "-3"}}),
            OrderRow("BETA", "001004", {{"orderdate", "20250113"}})});
    // The customer rows are keyed by client and order number. Their texts hold non-ASCII letters,
    // double quotes, a comma with a CRLF, and a formula. 001002 has no customer row, so its name
    // columns stay empty.
    Append("customer", {OrderRow("ACME", "001000",
                                 {{"B_FName", "Zoë"},
                                  {"B_LName", "Ann \"Quote\""},
                                  {"B_Company", "Fjord, North\r\nSecond line"},
                                  {"B_Email", "=HYPERLINK(\"http://x\")"},
                                  {"B_City", "Tromsø"}}),
                        OrderRow("ACME", "001001",
                                 {{"B_FName", "Bo"},
                                  {"S_FName", "Sam"},
                                  {"S_LName", "-Lee"},
                                  {"S_Addr", "1 Quay"},
                                  {"S_City", "Bergen"},
                                  {"S_Zip", "5003"},
                                  {"B_Phone", "+47 555"},
                                  {"S_Phone", "\x03\x01=cmd"}}),
                        OrderRow("ACME", "=1+2", {{"B_LName", "\x01LF"}}),
                        OrderRow("ACME", "001003", {{"B_FName", "Gone"}}),
                        OrderRow("BETA", "001004", {{"B_FName", "Beta"}})});
    // The line for 001003 belongs to an order deleted just below, so it must not reach the item
    // export.
    Append("orditems", {OrderRow("ACME", "001000",
                                 {{"Qty", "2"},
                                  {"PartNo", "W-1"},
                                  {"Item", "Widget, \"large\""},
                                  {"opt", "Colour: Red\r\nSize: L"},
                                  {"Price", "5"}}),
                        OrderRow("ACME", "001001", {{"Qty", "1"}, {"Item", "+Plus"}}),
                        OrderRow("ACME", "=1+2", {{"Qty", "-1"}, {"Price", "-2"}}),
                        OrderRow("ACME", "001003", {{"Qty", "1"}, {"Item", "Of a deleted order"}}),
                        OrderRow("BETA", "001004", {{"Qty", "1"}, {"Item", "Beta's"}})});
    EXPECT_TRUE(Has(
        OrdersPost("ACME", "acme1", {{"OrderNo", "001003"}, {"OrderAction", "Delete Order Now"}}),
        "Order 001003 deleted."));  // The writer strips leading blanks, tabs and line ends; the
                                    // cart programs' rows may begin
    // with them: \x01 stands for LF, \x02 for a tab, \x03 for CR.
    for (const char* table : {"orders.dbf", "customer.dbf"}) {
      // Bytes 8 and 9 of a dBASE file hold the header length, low byte first: 0x41 and 0x01 give
      // 65 + 256 = 321. The replacements therefore start at the first record and leave the
      // header's bytes as written.
      std::string bytes = engine::testing::ReadBytes(DataDir() + table);
      const auto rows = bytes.begin() + static_cast<unsigned char>(bytes[8]) +
                        256 * static_cast<unsigned char>(bytes[9]);  // after the header
      std::replace(rows, bytes.end(), '\x01', '\n');
      std::replace(rows, bytes.end(), '\x02', '\t');
      std::replace(rows, bytes.end(), '\x03', '\r');
      engine::testing::WriteBytes(DataDir() + table, bytes);
    }
  }
  // The export's header and the parsed file's check against the tables.
  std::pair<std::string, std::string> Export(const std::string& which, const std::string& find) {
    const std::string out = OrdersPost("ACME", "acme1", {{"Export", which}, {"Find", find}});
    // The CGI headers end at the first blank line, and the CSV body starts 4 bytes after it.
    const std::size_t end = out.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos) << out;
    const std::string csv = dir_.File("export.csv");
    tvr::testing::WriteFile(csv, out.substr(end + 4));
    const std::string kind = which == "Export Orders (CSV)" ? "orders" : "items";
    // The Python check prints "ok" and a newline when the parsed file matches the tables,
    // otherwise the row counts and the first differing row.
    return {out.substr(0, end),
            engine::testing::RunPython(kCheck, {csv, kind, "ACME", DataDir(), find})};
  }
};

std::string Today() {
  // Local date as YYYYMMDD, the form the export's file name carries.
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

TEST_F(OrderExportTest, OrdersAndItemLinesMatchTheTables) {
  // An empty search exports every live ACME order. "100" matches 001000 to 001002 by order number,
  // "Bo" matches a first name, and "=1" matches the order numbered "=1+2". The script re-decodes
  // the search bytes as cp1252 before it compares them.
  for (const std::string find : {"", "zo\xCB", "100", "Bo", "=1"}) {
    auto [header, check] = Export("Export Orders (CSV)", find);
    EXPECT_EQ(check, "ok\n") << find;
    // The orders export's header must match exactly, with the client and today's date in the file
    // name.
    EXPECT_EQ(header,
              "Content-type: text/csv; charset=utf-8\r\nContent-Disposition: attachment; "
              "filename=\"ACME-" +
                  Today() + ".csv\"");
    std::tie(header, check) = Export("Export Item Lines (CSV)", find);
    EXPECT_EQ(check, "ok\n") << find;
    EXPECT_TRUE(Has(header, "filename=\"ACME-" + Today() + "-items.csv\"")) << header;
  }
}

// A value that a spreadsheet would run as a formula starts with an apostrophe, whatever column
// it comes from; numbers, negative ones too, stay numbers.
TEST_F(OrderExportTest, GuardsEveryTextAgainstFormulasAndLeavesNumbers) {
  // "=1" finds only the order numbered "=1+2". Its number, time, pay method and shipping type are
  // guarded with an apostrophe. Its last name, LF after patching, is guarded and quoted because it
  // holds a line end. -4.50 and -3.00 stay bare numbers.
  std::string out =
      OrdersPost("ACME", "acme1", {{"Export", "Export Orders (CSV)"}, {"Find", "=1"}});
  EXPECT_TRUE(Has(out,
                  "'=1+2,2025-01-09,'@NOW(),,\"'\nLF\",,,,'\tTab,-4.50,,,-3.00,,"
                  ",,,,,,,,,,,'+Air\r\n"))
      << out;
  out = OrdersPost("ACME", "acme1", {{"Export", "Export Orders (CSV)"}, {"Find", "001001"}});
  // Order 001001's ship last name and phone begin with '-' and '+' and get the apostrophe. Its
  // ship phone begins with CR LF after patching, so it is guarded and also quoted.
  EXPECT_TRUE(Has(out, ",Sam,'-Lee,,1 Quay,,Bergen,,5003,,'+47 555,\"'\r\n=cmd\",\r\n")) << out;
  out = OrdersPost("ACME", "acme1", {{"Export", "Export Item Lines (CSV)"}, {"Find", "=1"}});
  // The item line's negative quantity and price are written as numbers with no apostrophe.
  EXPECT_TRUE(Has(out, "\r\n'=1+2,-1,,,,-2.00\r\n")) << out;
}

// More orders than one batch: the customer rows are read once for the whole export.
TEST_F(OrderExportTest, ALongExportMatchesTheTablesToo) {
  std::vector<ForeignRow> orders, customers;
  // 1100 orders, all on one date, with times 10:00:00 to 10:18:19 (1099 / 60 = 18, 1099 % 60 =
  // 19). Newest first therefore means latest time first. Every third order, 367 in all, gets a
  // customer row.
  for (int i = 0; i < 1100; ++i) {
    const std::string number = std::to_string(300000 + i);
    char time[16];
    std::snprintf(time, sizeof time, "10:%02d:%02d", i / 60, i % 60);
    orders.push_back(
        OrderRow("ACME", number, {{"orderdate", "20240101"}, {"OrderTime", time}, {"Total", "1"}}));
    if (i % 3 == 0) customers.push_back(OrderRow("ACME", number, {{"B_FName", "N" + number}}));
  }
  Append("orders", orders);
  Append("customer", customers);
  auto [header, check] = Export("Export Orders (CSV)", "");
  EXPECT_EQ(check, "ok\n");
}

TEST_F(OrderExportTest, QuotesAndGuardsTheValuesAsWritten) {
  const std::string out =
      OrdersPost("ACME", "acme1", {{"Export", "Export Orders (CSV)"}, {"Find", "001000"}});
  // The body starts with the UTF-8 byte-order mark, and the header row ends with CRLF.
  EXPECT_TRUE(Has(out,
                  "\xEF\xBB\xBFOrder No,Date,Time,First Name,Last Name,Company,E-mail,City,"
                  "Pay Method,Sub Total,Shipping,Tax,Total,New,Ship First Name,Ship Last Name,"
                  "Ship Company,Ship Address,Ship Address 2,Ship City,Ship State,Ship Zip,"
                  "Ship Country,Phone,Ship Phone,Shipping Type\r\n"))
      << out;
  // The row shows UTF-8 letters and doubled inner quotes. Quoting keeps the comma and CRLF inside
  // one field, and the formula e-mail is guarded inside quotes. Amounts have two decimals, New
  // reads Yes, and the empty ship columns follow.
  EXPECT_TRUE(Has(out,
                  "001000,2025-01-10,09:00:00,Zo\xC3\xAB,\"Ann \"\"Quote\"\"\",\"Fjord, "
                  "North\r\nSecond line\",\"'=HYPERLINK(\"\"http://x\"\")\",Troms\xC3\xB8,"
                  "Visa,10.00,2.50,0.75,13.25,Yes,,,,,,,,,,,,\r\n"))
      << out;
}

}  // namespace
}  // namespace tvr::admin::testing
