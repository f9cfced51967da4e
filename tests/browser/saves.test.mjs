// What a save stores and says in the browser: an untouched tab stores nothing though the page
// script rebuilds its definitions, a refused number or tax rate is named on the page, and a
// shipping type is deleted only after a question.
import assert from 'node:assert/strict';
import {
  browser, pageTest, field, fieldValue, openEditor, press, readTable, screenshot, setField, text,
  useInstallation,
} from './harness.mjs';

const installation = useInstallation('saves', { store: true });

async function openTab(context, caption) {
  const page = await context.newPage();
  await openEditor(page, installation, 'DEMO', installation.clientPassword);
  await press(page, caption, 'TabName');
  return page;
}

pageTest('an untouched Payment tab stores nothing, on every sub-tab', async (t, context) => {
  const before = readTable(installation.dataDir, 'payment', 'DEMO')[0];
  const page = await openTab(context, '   Payment    ');
  await press(page, 'Save', 'BillingAction');
  assert.match(await text(page), /Nothing to save on the Payment tab\./);
  await screenshot(page, 'untouched-payment');
  await press(page, 'Shipping Information', 'PaymentTab');
  assert.match(await text(page), /Nothing to save on the Payment tab\./);
  await press(page, 'Save', 'ShippingAction');
  assert.match(await text(page), /Nothing to save on the Payment tab\./);
  assert.deepEqual(readTable(installation.dataDir, 'payment', 'DEMO')[0], before);

  // A change of one item stores that item alone.
  await setField(page, 'S_Text', 'Ship To Name');
  await press(page, 'Save', 'ShippingAction');
  assert.match(await text(page), /Payment tab saved\./);
  const after = readTable(installation.dataDir, 'payment', 'DEMO')[0];
  const changed = Object.keys(after).filter((k) => after[k] !== before[k]);
  assert.deepEqual(changed, ['s_fname']);
  assert.match(after.s_fname, /~Ship To Name~/);
});

pageTest('a number field that holds no number is named and the rest is stored', async (t, context) => {
  const page = await openTab(context, '  Customize  ');
  await setField(page, 'Digits', 'x');
  await setField(page, 'QtyTxt', 'How many');
  await press(page, 'Save Customize Tab', 'Action');
  assert.match(await text(page),
    /Not stored: # of Digits To Show "x": not a number; it takes a whole number of at most 2 digits\./);
  assert.match(await text(page), /Customize tab saved\./);
  const row = readTable(installation.dataDir, 'client', 'DEMO')[0];
  assert.equal(row.qtytxt, 'How many');
  assert.notEqual(row.digits, 0);
  await screenshot(page, 'refused-number');
});

pageTest('a tax rate above 1 is refused with the hint of its page', async (t, context) => {
  const page = await openTab(context, '        Tax         ');
  const before = readTable(installation.dataDir, 'client', 'DEMO')[0].taxrate;
  await setField(page, 'TaxRate', '7.25');
  await press(page, 'Save Tax Tab', 'Action');
  assert.match(await text(page), /Flat Tax Rate "7\.25": a tax rate is entered in decimal form: enter 7\.25 % as 0\.0725\./);
  assert.equal(readTable(installation.dataDir, 'client', 'DEMO')[0].taxrate, before);
  await screenshot(page, 'refused-tax-rate');
});

pageTest('a shipping type is deleted with its grid after a question', async (t, context) => {
  const page = await openTab(context, '    Shipping   ');
  await setField(page, 'NewShipType', 'Courier');
  await press(page, 'Add Type', 'ShipTypeAction');
  assert.equal(await fieldValue(page, 'ShipName'), 'Courier');
  await setField(page, 'to1', '10');
  await setField(page, 'value1', '4.5');
  await press(page, 'Save Shipping Tab', 'Action');
  const rates = () => readTable(installation.dataDir, 'shipping', 'DEMO')
    .filter((r) => r.shipname === 'Courier');
  assert.equal(rates().length, 1);

  // Without script: the program asks.
  const plain = await (await browser()).newContext({ javaScriptEnabled: false });
  try {
    const noScript = await plain.newPage();
    await openEditor(noScript, installation, 'DEMO', installation.clientPassword);
    await press(noScript, '    Shipping   ', 'TabName');
    await field(noScript, 'ShowShipType').selectOption('Courier');
    await press(noScript, 'Show Type', 'ShipTypeAction');
    await press(noScript, 'Delete Type', 'ShipTypeAction');
    assert.match(await text(noScript), /Delete Shipping Type "Courier"\?/);
    await screenshot(noScript, 'shipping-delete-question');
    await press(noScript, 'Keep The Type');
    assert.equal(rates().length, 1);
  } finally {
    await plain.close();
  }

  // With script: the browser asks; declined, nothing happens; accepted, the type goes.
  let answer = false;
  page.on('dialog', (dialog) => (answer ? dialog.accept() : dialog.dismiss()));
  await page.locator('input[name="ShipTypeAction"][value="Delete Type"]').click();
  assert.equal(rates().length, 1);
  answer = true;
  await press(page, 'Delete Type', 'ShipTypeAction');
  assert.match(await text(page), /Shipping type "Courier" deleted with 1 rate\./);
  assert.equal(rates().length, 0);
  assert.equal(readTable(installation.dataDir, 'shiptype', 'DEMO')
    .filter((r) => r.shipname === 'Courier').length, 0);
});
