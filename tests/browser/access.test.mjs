// Every administration page, as a screen reader user meets it: axe-core (pinned in package.json)
// runs over each page and must find no critical or serious violation. What it finds is written to
// TVR_BROWSER_OUT/axe.json (per page: the rule, its impact and how many elements break it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import {
  field, openEditor, outDir, pageTest, press, useInstallation,
} from './harness.mjs';

const installation = useInstallation('access', { store: true });
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const found = {};

async function audit(page, name) {
  await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate(() => globalThis.axe.run(document, { resultTypes: ['violations'] }));
  found[name] = result.violations.map((v) => ({
    rule: v.id, impact: v.impact, elements: v.nodes.length,
    first: v.nodes[0]?.html.slice(0, 160),
  }));
  fs.writeFileSync(path.join(outDir, 'axe.json'), JSON.stringify(found, null, 1));
}

// Goes from the client list to the configuration page through the admin password prompt.
async function openConfiguration(page) {
  await page.goto(installation.url);
  await press(page, 'Configuration', 'Action');
  await audit(page, 'admin password prompt');
  await field(page, 'AdminPassword').fill(installation.adminPassword);
  await press(page, 'OK');
  await press(page, 'Click Here To Go To Tulvar Configuration');
}

const editorTabs = [
  ['Tulvar', '      Tulvar      '], ['Customize', '  Customize  '], ['Customize 2', 'Customize 2 '],
  ['Tax', '        Tax         '], ['Shipping', '    Shipping   '], ['Orders', '     Orders      '],
];

pageTest('axe finds no critical or serious violation on any page', async (t, context) => {
  const page = await context.newPage();
  await page.goto(installation.url);
  await audit(page, 'client list');
  await field(page, 'Client').selectOption('DEMO');
  await press(page, 'Choose Client');
  await audit(page, 'client password prompt');
  await field(page, 'ClientPassword').fill(installation.clientPassword);
  await press(page, 'OK');
  await audit(page, 'editor General');
  for (const [name, caption] of editorTabs) {
    await press(page, caption, 'TabName');
    await audit(page, `editor ${name}`);
  }
  await press(page, '   Payment    ', 'TabName');
  await audit(page, 'editor Payment Billing Information');
  for (const sub of ['Shipping Information', 'Payment Information']) {
    await press(page, sub, 'PaymentTab');
    await audit(page, `editor Payment ${sub}`);
  }
  // The demo client has no add-on row, so its tab has no button: a tab button is sent as it.
  await page.locator('input[name="TabName"]').first().evaluate((b) => { b.value = 'Tulvar+'; });
  await press(page, 'Tulvar+', 'TabName');
  await audit(page, 'editor Tulvar+ CyberCash(TM)');
  for (const sub of ['Run External CGI', 'Run External Program', 'Export Orders']) {
    await press(page, sub, 'PlusTab');
    await audit(page, `editor Tulvar+ ${sub}`);
  }
  await press(page, 'Change Client Password', 'Action');
  await audit(page, 'client password form');

  const orders = await context.newPage();
  await openEditor(orders, installation, 'DEMO', installation.clientPassword);
  await press(orders, 'Show Orders (Non-Secure)');
  await audit(orders, 'order list');
  await press(orders, '001035', 'OrderNo');
  await audit(orders, 'order view');

  const admin = await context.newPage();
  await openConfiguration(admin);
  await audit(admin, 'configuration');
  await press(admin, 'Show Log File', 'Action');
  await audit(admin, 'log viewer');
  await openConfiguration(admin);
  await press(admin, 'Change Admin Password', 'Action');
  await audit(admin, 'admin password form');

  const rules = Object.values(found).flat();
  console.log(`axe: ${rules.length} violations (${rules.reduce((n, v) => n + v.elements, 0)} elements) over ${Object.keys(found).length} pages`);
  const grave = Object.entries(found).flatMap(([name, list]) => list
    .filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${name}: ${v.rule} (${v.impact}, ${v.elements}) ${v.first}`));
  assert.deepEqual(grave, []);
});
