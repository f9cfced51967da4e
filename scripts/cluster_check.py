#!/usr/bin/env python3
"""Writers and the independent reader of scripts/cluster-check.

  cluster_check.py general MOUNT FIELD LOG SECONDS CLIENT PASSWORD
      saves the General tab through the program on MOUNT again and again, changing only FIELD,
      the way a browser does (the form as drawn, its hidden "Drawn" field, the one field
      changed); before each save it checks that the page shows its own last acknowledged value
  cluster_check.py tax MOUNT TAG LOG SECONDS CLIENT PASSWORD
      adds a tax row (state "<TAG>-<n>", rate n/100) through the Tax tab again and again
  cluster_check.py orders MOUNT TAG LOG SECONDS CLIENT
      appends orders ("<TAG>-<n>") to MOUNT/data/orders.dbf as another program does, by the
      steps of docs/locking.md (append lock, deleted row, count, flag), keeping no tag
  cluster_check.py time MOUNT ROUNDS CLIENT PASSWORD
      prints the median milliseconds of the client list, the General tab and the order list
  cluster_check.py check MOUNT CLIENT LOGS...
      reads the tables with dbfread and checks every acknowledged save and order in the logs

Each writer appends one JSON line per acknowledged write to LOG ({"kind", "value", "mount"}),
and lines {"lost": ...} for a value it found gone. The program runs as a CGI process with the
program directory as its current directory, as a web server runs it.
"""
import datetime
import fcntl
import html
import json
import os
import re
import statistics
import struct
import subprocess
import sys
import time
import urllib.parse

APPEND_LOCK = 1_000_000_000


def run_cgi(mount, query, body=None, path_info="", timeout=30):
    program_dir = os.path.join(mount, "cgi-bin")
    env = {
        "GATEWAY_INTERFACE": "CGI/1.1",
        "SERVER_PROTOCOL": "HTTP/1.1",
        "SERVER_NAME": "127.0.0.1",
        "SERVER_PORT": "80",
        "HTTP_HOST": "127.0.0.1",
        "REMOTE_ADDR": "127.0.0.1",
        "SCRIPT_NAME": "/cgi-bin/tvrweb.exe",
        "PATH_INFO": path_info,
        "QUERY_STRING": query if body is None else "",
        "REQUEST_METHOD": "GET" if body is None else "POST",
        "CONTENT_LENGTH": "" if body is None else str(len(body)),
        "CONTENT_TYPE": "application/x-www-form-urlencoded",
        "PATH": "/usr/bin:/bin",
    }
    command = [os.path.join(program_dir, "tvrweb.exe")]
    trace = os.environ.get("CLUSTER_STRACE")  # a file: the next request runs under strace
    if trace and not os.path.exists(trace):
        command = ["strace", "-f", "-T", "-o", trace] + command
    done = subprocess.run(command, cwd=program_dir, env=env,
                          input=(body or "").encode("latin-1"), capture_output=True,
                          timeout=timeout)
    return done.stdout.decode("cp1252", "replace")


def form_fields(page):
    """The fields a browser would post from the page's form, in order."""
    fields = []
    for tag in re.finditer(r"<(input|select|textarea)\b([^>]*)>", page, re.I):
        kind, attrs = tag.group(1).lower(), tag.group(2)
        name = re.search(r'name="([^"]*)"', attrs)
        if not name:
            continue
        name = html.unescape(name.group(1))
        if kind == "input":
            itype = (re.search(r"type=\"?(\w+)", attrs, re.I) or [None, "text"])[1].lower()
            value = re.search(r'value="([^"]*)"', attrs)
            value = html.unescape(value.group(1)) if value else ""
            if itype in ("submit", "button", "image", "reset"):
                continue
            if itype in ("checkbox", "radio") and not re.search(r"\bchecked\b", attrs, re.I):
                continue
            fields.append([name, value])
        elif kind == "select":
            end = page.find("</select>", tag.end())
            options = page[tag.end():end]
            chosen = re.search(r'<option[^>]*value="([^"]*)"[^>]*\bselected\b', options, re.I)
            first = re.search(r'<option[^>]*value="([^"]*)"', options, re.I)
            pick = chosen or first
            if pick:
                fields.append([name, html.unescape(pick.group(1))])
        else:
            end = page.find("</textarea>", tag.end())
            fields.append([name, html.unescape(page[tag.end():end])])
    return fields


def login(client, password):
    return [["Client", client], ["ClientPassword", password], ["ClientPasswordNotEncrypted", "Y"]]


def encode(fields):
    return "&".join(urllib.parse.quote_plus(k, encoding="cp1252") + "=" +
                    urllib.parse.quote_plus(v, encoding="cp1252") for k, v in fields)


def load_tab(mount, client, password, tab):
    return run_cgi(mount, "", encode(login(client, password) + [["TabName", tab]]), "/LoadTab")


def save_tab(mount, client, password, tab, fields):
    keep = [f for f in fields if f[0] not in ("Client", "ClientPassword",
                                                "ClientPasswordNotEncrypted", "TabName",
                                                "SaveTab", "Action")]
    body = encode(login(client, password) + [["SaveTab", tab], ["TabName", tab],
                                             ["Action", "Save " + tab + " Tab"]] + keep)
    return run_cgi(mount, "", body, "/LoadTab")


def value_of(fields, name):
    for k, v in fields:
        if k == name:
            return v
    return None


def log_line(log, record):
    log.write(json.dumps(record) + "\n")
    log.flush()


def general(mount, field, log_path, seconds, client, password):
    deadline = time.monotonic() + seconds
    last = None
    tried = []  # values posted since the last acknowledged one (a save may be stored unsaid)
    n = 0
    with open(log_path, "a") as log:
        while time.monotonic() < deadline:
            n += 1
            try:
                page = load_tab(mount, client, password, "General")
                fields = form_fields(page)
                shown = value_of(fields, field)
                if shown is None:
                    log_line(log, {"error": "no field " + field, "page": page[:3000]})
                    continue
                if shown in tried:
                    last, tried = shown, []
                elif last is not None and shown != last:
                    log_line(log, {"lost": last, "shown": shown, "mount": mount})
                    last = shown
                value = f"{os.path.basename(mount)} {field} {n}"
                tried.append(value)
                for f in fields:
                    if f[0] == field:
                        f[1] = value
                answer = save_tab(mount, client, password, "General", fields)
            except subprocess.TimeoutExpired:
                log_line(log, {"error": "timeout"})
                continue
            if "General tab saved." in answer:
                last, tried = value, []
                log_line(log, {"kind": "general", "field": field, "value": value,
                               "mount": mount})
            else:
                log_line(log, {"error": "not saved", "page": answer[:3000]})


def tax(mount, tag, log_path, seconds, client, password):
    deadline = time.monotonic() + seconds
    n = 0
    with open(log_path, "a") as log:
        while time.monotonic() < deadline:
            n += 1
            state = f"{tag}-{n}"
            try:
                fields = form_fields(load_tab(mount, client, password, "Tax"))
                size = int(value_of(fields, "TaxGridSize") or "0")
                slot = next((i for i in range(1, size + 1)
                             if (value_of(fields, f"State{i}") or "") == ""), None)
                if slot is None:
                    log_line(log, {"error": "no empty tax row"})
                    continue
                for f in fields:
                    if f[0] == f"State{slot}":
                        f[1] = state
                    elif f[0] == f"TaxRate{slot}":
                        f[1] = f"{n % 1000 / 100:.2f}"
                answer = save_tab(mount, client, password, "Tax", fields)
            except subprocess.TimeoutExpired:
                log_line(log, {"error": "timeout"})
                continue
            if "Tax tab saved." in answer:
                log_line(log, {"kind": "tax", "value": state, "mount": mount})
            else:
                log_line(log, {"error": "not saved", "page": answer[:3000]})


def ofd_lock(fd, kind, start, length=1):
    # struct flock on Linux x86-64: short type, short whence, off_t start, off_t len, pid_t pid.
    fcntl.fcntl(fd, fcntl.F_OFD_SETLKW, struct.pack("hhxxxxqqixxxx", kind, os.SEEK_SET, start,
                                                     length, 0))


def table_layout(fd):
    head = os.pread(fd, 32, 0)
    header_length, record_length = struct.unpack_from("<HH", head, 8)
    fields = []
    offset = 1
    at = 32
    while True:
        d = os.pread(fd, 32, at)
        if d[0] == 0x0D:
            break
        name = d[:11].split(b"\0")[0].decode("latin-1")
        fields.append((name.lower(), chr(d[11]), d[16], offset))
        offset += d[16]
        at += 32
    return header_length, record_length, fields


def order_record(fields, record_length, values):
    record = bytearray(b" " * record_length)
    for name, kind, width, offset in fields:
        if name not in values:
            continue
        text = values[name].encode("latin-1")[:width]
        text = text.rjust(width) if kind == "N" else text.ljust(width)
        record[offset:offset + width] = text
    return record


def orders(mount, tag, log_path, seconds, client):
    deadline = time.monotonic() + seconds
    path = os.path.join(mount, "data", "orders.dbf")
    n = 0
    with open(log_path, "a") as log:
        while time.monotonic() < deadline:
            n += 1
            number = f"{tag}-{n}"
            fd = os.open(path, os.O_RDWR)
            try:
                header_length, record_length, fields = table_layout(fd)
                ofd_lock(fd, fcntl.F_WRLCK, APPEND_LOCK)
                try:
                    count = struct.unpack_from("<I", os.pread(fd, 4, 4))[0]
                    ofd_lock(fd, fcntl.F_WRLCK, APPEND_LOCK + count + 1)
                    now = datetime.datetime.now()
                    record = order_record(fields, record_length, {
                        "code": client, "orderno": number, "orderdate": now.strftime("%Y%m%d"),
                        "ordertime": now.strftime("%H:%M:%S"), "new": "T",
                        "total": f"{n}.00"})
                    record[0:1] = b"*"
                    os.pwrite(fd, bytes(record) + b"\x1a",
                              header_length + count * record_length)
                    os.pwrite(fd, bytes([now.year - 1900, now.month, now.day]) +
                              struct.pack("<I", count + 1), 1)
                    os.pwrite(fd, b" ", header_length + count * record_length)
                finally:
                    ofd_lock(fd, fcntl.F_UNLCK, APPEND_LOCK, 0)
            finally:
                os.close(fd)
            log_line(log, {"kind": "order", "value": number, "total": n, "mount": mount})
            time.sleep(0.05)


def page_time(mount, query, body, path_info, must_hold):
    start = time.monotonic()
    page = run_cgi(mount, query, body, path_info)
    took = (time.monotonic() - start) * 1000
    if must_hold not in page:
        raise SystemExit(f"{mount}: the page lacks {must_hold!r}: {page[-400:]}")
    return took


def timing(mount, rounds, client, password):
    who = encode(login(client, password))
    pages = [("client list", "", None, "", "<option value="),
             ("General tab", "", who + "&TabName=General", "/LoadTab", 'name="Addr1"'),
             ("order list", "", who + "&Action=LoadOrders", "", 'name="OrderNo"')]
    out = {}
    for name, query, body, path_info, must in pages:
        out[name] = statistics.median(page_time(mount, query, body, path_info, must)
                                      for _ in range(rounds))
    print(json.dumps(out))


def check(mount, client, logs):
    import dbfread
    data = os.path.join(mount, "data")
    acked = {"general": {}, "tax": [], "order": []}
    lost = []
    errors = 0
    for path in logs:
        with open(path) as f:
            for line in f:
                r = json.loads(line)
                if "lost" in r:
                    lost.append(r)
                elif "error" in r:
                    errors += 1
                elif r["kind"] == "general":
                    acked["general"][r["field"]] = r["value"]
                else:
                    acked[r["kind"]].append(r)
    torn = []

    def rows(table):
        return list(dbfread.DBF(os.path.join(data, table + ".dbf"), encoding="cp1252",
                                char_decode_errors="replace", ignore_missing_memofile=True))

    clients = [r for r in rows("client") if r["CODE"].strip() == client]
    if len(clients) != 1:
        torn.append(f"client {client}: {len(clients)} rows")
    for field, value in acked["general"].items():
        stored = clients[0][field.upper()].strip() if clients else None
        if stored != value:
            lost.append({"lost": value, "stored": stored})
    tax_rows = {}
    for r in rows("tax"):
        state = (r["STATE"] or "").strip()
        if re.fullmatch(r"\w+-\d+", state):
            n = int(state.rsplit("-", 1)[1])
            if tax_rows.get(state) or r["CODE"].strip() != client or \
                    abs(float(r["TAXRATE"] or 0) - n % 1000 / 100) > 1e-6:
                torn.append(f"tax row {state}: {dict(r)}")
            tax_rows[state] = True
    for r in acked["tax"]:
        if r["value"] not in tax_rows:
            lost.append({"lost": "tax row " + r["value"]})
    order_rows = {}
    for r in rows("orders"):
        number = (r["ORDERNO"] or "").strip()
        if re.fullmatch(r"O\w*-\d+", number):
            n = int(number.rsplit("-", 1)[1])
            if order_rows.get(number) or r["CODE"].strip() != client or \
                    float(r["TOTAL"] or 0) != n:
                torn.append(f"order {number}: {dict(r)}")
            order_rows[number] = True
    for r in acked["order"]:
        if r["value"] not in order_rows:
            lost.append({"lost": "order " + r["value"]})
    kinds = {}
    for item in lost:
        kind = str(item["lost"]).split(" ")[0] if str(item["lost"]).startswith(("tax", "order")) \
            else "general"
        kinds[kind] = kinds.get(kind, 0) + 1
    if kinds:
        print("lost by kind:", json.dumps(kinds))
    for item in lost[:10]:
        print("lost:", json.dumps(item))
    for item in torn[:10]:
        print("torn:", item)
    print(json.dumps({"general": sum(1 for _ in acked["general"]), "tax": len(acked["tax"]),
                      "orders": len(acked["order"]), "lost": len(lost), "torn": len(torn),
                      "refused": errors}))


def main():
    what, args = sys.argv[1], sys.argv[2:]
    if what == "general":
        general(args[0], args[1], args[2], float(args[3]), args[4], args[5])
    elif what == "tax":
        tax(args[0], args[1], args[2], float(args[3]), args[4], args[5])
    elif what == "orders":
        orders(args[0], args[1], args[2], float(args[3]), args[4])
    elif what == "time":
        timing(args[0], int(args[1]), args[2], args[3])
    elif what == "check":
        check(args[0], args[1], args[2:])


if __name__ == "__main__":
    main()
