// The transfer page in Chromium: it lists the library, shows a document
// named like markup as plain text without running it, uploads a file and
// downloads a page.
// Usage: node transfer-page.mjs URL CHROMIUM PAGE_FILE UPLOAD_DIR
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [url, chromiumPath, pageFile, uploadDir] = process.argv.slice(2);
const require = createRequire(path.join(process.env.LUMADOC_NODE_DIR || '.', 'noop.js'));
const { chromium } = require('playwright-core');

function check(ok, what) {
  if (!ok) throw new Error('failed: ' + what);
  console.log('ok: ' + what);
}

let browser;
try {
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--disable-gpu'] });
} catch (e) {
  console.error('transfer page test: Chromium cannot start here: ' + e.message);
  process.exit(77);
}
try {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  // Waits end when their condition holds; the bound only catches a page that never gets there.
  page.setDefaultTimeout(120000);
  const dialogs = [];
  page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
  await page.goto(url);

  // The root level: Starred first, then the folder and the document.
  await page.waitForSelector('#items li');
  const names = await page.$$eval('#items .name', (els) => els.map((e) => e.textContent));
  check(names.length >= 3, 'the library is listed (' + names.join(' | ') + ')');
  check(names[0] === 'Starred', 'Starred comes first');
  const hostile = '<img src=x onerror=alert(1)>';
  check(names.includes(hostile), 'the markup-like name shows as text');
  check((await page.$$('#items img')).length === 0, 'no element was made from a name');
  await page.waitForTimeout(300);
  check(dialogs.length === 0, 'no dialog opened');

  // Upload a file into the documents folder.
  const local = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'lumadoc-web-')), 'scan.jpg');
  fs.writeFileSync(local, Buffer.from('uploaded by the browser test'));
  await page.setInputFiles('#upload-file', local);
  // The listing the upload asks for answers late: the document opened
  // meanwhile must stay on screen when it comes.
  const rootListing = u => u.pathname === '/list' && !u.searchParams.has('pk');
  await page.route(rootListing, async route => {
    await new Promise(r => setTimeout(r, 1500));
    await route.continue();
  });
  const lateListing = page.waitForResponse(r => rootListing(new URL(r.url())));
  await page.click('#upload-button');
  await page.waitForFunction(() => document.getElementById('upload-status').textContent === 'Uploaded');
  const uploaded = path.join(uploadDir, 'scan.jpg');
  check(fs.existsSync(uploaded) && fs.readFileSync(uploaded, 'utf8') === 'uploaded by the browser test',
        'the upload arrived as ' + uploaded);

  // Open the document and download its page.
  await page.click('#items a.doc');
  await page.waitForSelector('#items li[data-kind="page"]');
  // The late listing has come and the page has had its turns to draw it.
  await (await lateListing).finished();
  await page.evaluate(() => new Promise(r => setTimeout(() => requestAnimationFrame(() => r()), 0)));
  check((await page.$$('#items li[data-kind="page"]')).length > 0, 'the document stays open when the earlier listing comes');
  await page.unroute(rootListing);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#items li[data-kind="page"] a[download]'),
  ]);
  const saved = await download.path();
  check(fs.readFileSync(saved).equals(fs.readFileSync(pageFile)), 'the downloaded page equals the page file');
  check(dialogs.length === 0, 'still no dialog');
  await browser.close();
  console.log('transfer page test passed');
} catch (e) {
  console.error(e.stack || String(e));
  await browser.close();
  process.exit(1);
}
