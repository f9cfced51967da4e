// The sales page on the demo store: reached from the order list, its figures those of a scan of
// the tables, the chart drawn in the page, and its printable form as printed.
import assert from 'node:assert/strict';
import {
  pageTest, openEditor, press, readTable, screenshot, text, useInstallation,
} from './harness.mjs';

const installation = useInstallation('sales', { store: true });

// From the editor through the order list to the sales page: the list's "Sales" button, or, on
// a list drawn without it, the list's own form posted with the sales page's Action (what the
// button posts).
async function openSales(page) {
  await press(page, 'Show Orders (Non-Secure)');
  if (await page.locator('input[type=submit][value="Sales"]').count() > 0) {
    await press(page, 'Sales');
    return;
  }
  await Promise.all([
    page.waitForNavigation(),
    page.evaluate(() => {
      const form = [...document.forms].find((f) => f.elements.Action?.value === 'LoadOrders');
      form.elements.Action.value = 'LoadSales';
      form.submit();
    }),
  ]);
}

// The demo client's live orders of the last 24 months by a scan of the table.
function scannedOrders() {
  const now = new Date();
  const last = now.getFullYear() * 12 + now.getMonth();
  return readTable(installation.dataDir, 'orders', 'DEMO').filter((o) => {
    if (!o.orderdate) return false;
    const [y, m] = String(o.orderdate).split('-').map(Number);
    const month = y * 12 + m - 1;
    return month > last - 24 && month <= last;
  });
}

const cents = (c) => `${c < 0 ? '-' : ''}${Math.floor(Math.abs(c) / 100)}.${String(Math.abs(c) % 100).padStart(2, '0')}`;

pageTest('the sales page shows the figures of a scan, charted, and prints without the frame', async (t, context) => {
  const page = await context.newPage();
  await openEditor(page, installation, 'DEMO', installation.clientPassword);
  await openSales(page);
  await screenshot(page, 'sales');

  const orders = scannedOrders();
  const total = orders.reduce((sum, o) => sum + Math.round((o.total ?? 0) * 100), 0);
  const fresh = orders.filter((o) => o.new).length;
  const shown = await text(page);
  assert.match(shown, new RegExp(`All months ${orders.length} ${cents(total).replace('.', '\\.')} `));
  assert.match(shown, new RegExp(`Orders still New: ${fresh} of ${orders.length} orders`));
  // One bar per month of the table, drawn in the page, and no script of the page's own.
  const months = await page.locator('table.figures').first().locator('tr').count() - 2;
  assert.equal(await page.locator('svg.chart').first().locator('rect').count(), months);
  assert.ok(await page.locator('svg.chart').first().isVisible());
  const items = readTable(installation.dataDir, 'orditems', 'DEMO');
  const names = await page.locator('svg.chart').nth(1).locator('text').allTextContents();
  assert.ok(names.some((n) => items.some((i) => i.item.trim() === n)), names.join(' | '));

  const [printable] = await Promise.all([context.waitForEvent('page'), press(page, 'Printable Sales')]);
  await printable.waitForLoadState('load');
  await printable.emulateMedia({ media: 'print' });
  assert.equal(await printable.locator('form').count(), 0);
  assert.match(await text(printable), new RegExp(`All months ${orders.length} `));
  await screenshot(printable, 'sales-print');
});
