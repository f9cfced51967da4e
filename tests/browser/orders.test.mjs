// The order browser on the demo store: opening a new order takes its new mark away, and the
// editor's notice counts one fewer; the list's lines name each order's customer, "Mark As New"
// sets the mark again, and the way back from an order keeps the search.
import assert from 'node:assert/strict';
import {
  pageTest, openEditor, press, readTable, screenshot, setField, text, useInstallation,
} from './harness.mjs';

const installation = useInstallation('orders', { store: true });

pageTest('opening an order takes its new mark away and the notice counts down', async (t, context) => {
  const page = await context.newPage();
  await openEditor(page, installation, 'DEMO', installation.clientPassword);
  assert.match(await text(page), /You have 5 new orders\./);
  await press(page, 'Show Orders (Non-Secure)');
  await screenshot(page, 'order-list-backlog');

  const newest = readTable(installation.dataDir, 'orders', 'DEMO').find((o) => o.orderno === '001035');
  assert.equal(newest.new, true);
  await press(page, '001035', 'OrderNo');
  await screenshot(page, 'order');
  // The order with its item lines and its customer.
  const shown = await text(page);
  for (const item of readTable(installation.dataDir, 'orditems', 'DEMO')
    .filter((i) => i.orderno === '001035')) {
    assert.ok(shown.includes(item.item), `item ${item.item}`);
  }
  const customer = readTable(installation.dataDir, 'customer', 'DEMO')
    .find((c) => c.orderno === '001035');
  assert.ok(shown.includes(customer.b_lname), `customer ${customer.b_lname}`);

  const orders = readTable(installation.dataDir, 'orders', 'DEMO');
  assert.equal(orders.find((o) => o.orderno === '001035').new, false);
  assert.equal(orders.filter((o) => o.new).length, 4);
  const editor = await context.newPage();
  await openEditor(editor, installation, 'DEMO', installation.clientPassword);
  assert.match(await text(editor), /You have 4 new orders\./);
});

pageTest('the secure order view opens the list and an order over HTTPS', async (t, context) => {
  const page = await context.newPage();
  await openEditor(page, installation, 'DEMO', installation.clientPassword);
  await press(page, 'Show Orders (Secure)');
  assert.ok(page.url().startsWith(installation.secureUrl), page.url());
  await screenshot(page, 'order-list-secure');
  const order = readTable(installation.dataDir, 'orders', 'DEMO').find((o) => o.orderno === '001030');
  await press(page, '001030', 'OrderNo');
  assert.ok(page.url().startsWith('https://'), page.url());
  await screenshot(page, 'order-secure');
  const customer = readTable(installation.dataDir, 'customer', 'DEMO')
    .find((c) => c.orderno === order.orderno);
  assert.ok((await text(page)).includes(customer.b_lname), `customer ${customer.b_lname}`);
});

pageTest('the list names each customer; an order marked new again; back to the same search', async (t, context) => {
  const page = await context.newPage();
  await openEditor(page, installation, 'DEMO', installation.clientPassword);
  await press(page, 'Show Orders (Non-Secure)');
  await screenshot(page, 'order-list');

  // Each line: the order's date, its customer's name, its total and its New mark.
  const orders = readTable(installation.dataDir, 'orders', 'DEMO');
  const customers = readTable(installation.dataDir, 'customer', 'DEMO');
  const lines = await page.locator('tr:has(input[name="OrderNo"])').evaluateAll((rows) => rows
    .map((row) => [row.querySelector('input').value,
      ...[...row.cells].slice(1).map((cell) => cell.innerText.trim())]));
  assert.ok(lines.length > 0);
  const nameOf = (c) => `${c.b_fname.trim()} ${c.b_lname.trim()}`.trim();
  for (const [number, date, , customer, , total, mark] of lines) {
    const order = orders.find((o) => o.orderno.trim() === number);
    const [year, month, day] = order.orderdate.split('-');
    assert.equal(date, `${month}/${day}/${year}`, number);
    assert.equal(customer, nameOf(customers.find((c) => c.orderno.trim() === number)), number);
    assert.equal(total, order.total.toFixed(2), number);
    assert.equal(mark, order.new ? 'New' : '', number);
  }

  // A customer's full name finds that customer's orders.
  const wanted = customers.find((c) => c.b_fname.trim() && c.b_lname.trim());
  const fullName = nameOf(wanted);
  await setField(page, 'Find', fullName);
  await press(page, 'Search Orders');
  const found = await page.locator('input[type=submit][name="OrderNo"]')
    .evaluateAll((buttons) => buttons.map((b) => b.value));
  assert.ok(found.includes(wanted.orderno.trim()), `${fullName}: ${found}`);

  // The order opened from the search, marked new again, and the way back to the search.
  await press(page, wanted.orderno.trim(), 'OrderNo');
  assert.equal(readTable(installation.dataDir, 'orders', 'DEMO')
    .find((o) => o.orderno === wanted.orderno).new, false);
  await press(page, 'Mark As New', 'OrderAction');
  assert.match(await text(page), new RegExp(`Order ${wanted.orderno.trim()} is marked as new\\.`));
  assert.match(await text(page), new RegExp(`found for "${fullName}"`));
  assert.equal(readTable(installation.dataDir, 'orders', 'DEMO')
    .find((o) => o.orderno === wanted.orderno).new, true);
  await press(page, wanted.orderno.trim(), 'OrderNo');
  await press(page, 'Back To Order List');
  assert.match(await text(page), new RegExp(`found for "${fullName}"`));
});
