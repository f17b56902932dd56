// The transfer page in Chromium, against fixture servers over a seeded
// library (the app in English, then in Chinese): listing, names shown as
// text, places in the browser's history (Back, Forward, reload, bookmark),
// uploads and their names and messages, downloads, the app going away and
// coming back, the library changing on the device under the page, the app
// stopped with its port open, and every text in the app's language.
// Usage: node transfer-page.mjs FIXTURE RESOURCES CHROMIUM
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [fixturePath, resources, chromiumPath] = process.argv.slice(2);
const require = createRequire(path.join(process.env.LUMADOC_NODE_DIR || '.', 'noop.js'));
const { chromium } = require('playwright-core');

function check(ok, what) {
  if (!ok) throw new Error('failed: ' + what);
  console.log('ok: ' + what);
}

const fill = (format, name) => format.split('%@').join(name);

// The app's strings table of a language: key -> text.
function stringsOf(lproj) {
  const text = fs.readFileSync(path.join(resources, lproj, 'Localizable.strings'), 'utf8');
  const table = {};
  for (const m of text.matchAll(/^"([^"]+)"\s*=\s*"((?:[^"\\]|\\.)*)";/gm))
    table[m[1]] = m[2].replace(/\\(.)/g, (_, c) => (c === 'n' ? '\n' : c));
  return table;
}

// A fixture server in its own process: its facts, and commands on its input.
async function startFixture(language, port) {
  const child = spawn(fixturePath, port ? [resources, String(port)] : [resources], {
    env: { ...process.env, LANGUAGE: language, LC_ALL: '', LANG: 'C.UTF-8' },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const queue = [], waiters = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (waiters.length) waiters.shift()(line); else queue.push(line);
  });
  const exited = new Promise((r) => child.on('exit', () => {
    while (waiters.length) waiters.shift()(null);
    r();
  }));
  const next = () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((r) => waiters.push(r)));
  const facts = {};
  for (let line; (line = await next()) !== null;) {
    const cut = line.indexOf(' ');
    facts[line.slice(0, cut)] = line.slice(cut + 1);
    if (line.startsWith('UPLOADS ')) break;
  }
  if (!facts.PORT) throw new Error('the fixture server did not start');
  return {
    ...facts,
    url: 'http://127.0.0.1:' + facts.PORT + '/',
    async command(word, answer) {
      child.stdin.write(word + '\n');
      const got = await next();
      if (got !== answer) throw new Error(word + ' answered ' + got);
    },
    // The app's process stopped and let go on (kill -STOP, kill -CONT): its port stays open.
    pause() { child.kill('SIGSTOP'); },
    resume() { child.kill('SIGCONT'); },
    // The app's process killed (kill -KILL): its port closes, its home stays behind.
    async kill() {
      child.kill('SIGKILL');
      await exited;
      fs.rmSync(facts.HOME, { recursive: true, force: true });
    },
    stop() {
      if (child.exitCode !== null || child.signalCode !== null) return exited;
      child.kill('SIGCONT');
      child.stdin.end();
      return exited;
    },
  };
}

// What the page shows: crumbs, rows, message, address.
function shown(page) {
  return page.evaluate(() => ({
    crumbs: [...document.querySelectorAll('#crumbs a, #crumbs .here')].map((e) => e.textContent),
    kinds: [...document.querySelectorAll('#items li')].map((li) => li.dataset.kind),
    names: [...document.querySelectorAll('#items .name')].map((e) => e.textContent),
    error: document.getElementById('list-error').hidden ? '' : document.getElementById('list-error-text').textContent,
    hash: location.hash,
    title: document.title,
  }));
}

// Waits until the page shows the place with these crumbs and a row named
// `row` (or its message, or its empty list), the answer to the latest listing
// drawn. `within` bounds a wait that must end soon (ms).
async function waitForPlace(page, crumbs, { row, error, empty, within } = {}) {
  await page.waitForFunction(([crumbs, row, error, empty]) => {
    const have = [...document.querySelectorAll('#crumbs a, #crumbs .here')].map((e) => e.textContent);
    if (JSON.stringify(have) !== JSON.stringify(crumbs)) return false;
    const box = document.getElementById('list-error');
    if (error) return !box.hidden && document.getElementById('list-error-text').textContent === error;
    if (empty) return box.hidden && !document.getElementById('empty').hidden && !document.querySelector('#items li');
    const names = [...document.querySelectorAll('#items .name')].map((e) => e.textContent);
    return box.hidden && (row === 'page' ? document.querySelector('#items li[data-kind="page"]') !== null : names.includes(row));
  }, [crumbs, row || '', error || '', !!empty], within ? { timeout: within } : {});
  return shown(page);
}

async function upload(page, file) {
  await page.setInputFiles('#upload-file', file);
  await page.click('#upload-button');
}

async function statusIs(page, text, within) {
  await page.waitForFunction((t) => {
    const status = document.getElementById('upload-status');
    return !status.hidden && status.textContent === t;
  }, text, within ? { timeout: within } : {});
  return true;
}

let browser;
try {
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--disable-gpu'] });
} catch (e) {
  console.error('transfer page test: Chromium cannot start here: ' + e.message);
  process.exit(77);
}
const fixtures = [];
const local = fs.mkdtempSync(path.join(os.tmpdir(), 'lumadoc-web-'));
try {
  // ---------------- the app in English ----------------
  const fx = await startFixture('en_US');
  fixtures.push(fx);
  const en = stringsOf('en.lproj');
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  // Waits end when their condition holds; the bound only catches a page that never gets there.
  page.setDefaultTimeout(120000);
  const dialogs = [];
  page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
  await page.goto(fx.url);
  const T = await page.$eval('#texts', (e) => ({ ...e.dataset }));
  check(T.uploaded === en.Web_Uploaded && T.unreachable === en.Web_Unreachable, 'the page\'s texts are the app\'s own');
  check(await page.getAttribute('html', 'lang') === 'en', 'the page says lang="en"');

  // The root level: Starred first, then the folder and the documents.
  const top = ['All Scans'];
  let now = await waitForPlace(page, top, { row: 'Starred' });
  check(now.names[0] === 'Starred', 'Starred comes first (' + now.names.join(' | ') + ')');
  const hostile = '<img src=x onerror=alert(1)>';
  check(now.names.includes(hostile), 'the markup-like name shows as text');
  check((await page.$$('#items img')).length === 0, 'no element was made from a name');
  check(await page.isVisible('#upload-where') && (await page.textContent('#upload-where')) === en.Web_UploadWhere,
        'the upload says where files go');

  // Places in the browser's history: each step, then what the page shows.
  const work = [...top, 'Work'], invoice = [...work, 'Invoice'];
  const workAddress = '#/' + fx.WORK, invoiceAddress = '#/' + fx.WORK + '/' + fx.INVOICE;
  const steps = [
    ['open a folder', () => page.click('#items a.folder >> text=Work'), work, 'Invoice', workAddress],
    ['open a document', () => page.click('#items a.doc >> text=Invoice'), invoice, 'page', invoiceAddress],
    ['Back', () => page.goBack(), work, 'Invoice', workAddress],
    ['Back', () => page.goBack(), top, 'Starred', ''],
    ['Forward', () => page.goForward(), work, 'Invoice', workAddress],
    ['reload in a folder', () => page.reload(), work, 'Invoice', workAddress],
    ['Forward after the reload', () => page.goForward(), invoice, 'page', invoiceAddress],
    ['reload in a document', () => page.reload(), invoice, 'page', invoiceAddress],
    ['a crumb', () => page.click('#crumbs a >> text=Work'), work, 'Invoice', workAddress],
    ['Back to the document', () => page.goBack(), invoice, 'page', invoiceAddress],
    ['the top crumb', () => page.click('#root-crumb'), top, 'Starred', ''],
  ];
  for (const [what, act, crumbs, row, hash] of steps) {
    await act();
    now = await waitForPlace(page, crumbs, { row });
    check(now.hash === hash, what + ': shows ' + crumbs.join(' / ') + ' at "' + now.hash + '"');
  }
  check((await page.title()) === 'Lumadoc', 'the top\'s title');
  // A bookmark opened in a new tab names the place; the crumbs get their names.
  const bookmark = await context.newPage();
  bookmark.setDefaultTimeout(120000);
  await bookmark.goto(fx.url + invoiceAddress);
  now = await waitForPlace(bookmark, invoice, { row: 'page' });
  check(now.title === 'Invoice – Lumadoc', 'a bookmarked document shows with its crumbs and title');
  await bookmark.close();

  // A listing that answers after the user moved on is not drawn.
  const workListing = (u) => u.pathname === '/list' && u.searchParams.get('pk') === fx.WORK;
  // The folder's listing is held until the top is shown again, then let go.
  let letGo;
  const held = new Promise((r) => { letGo = r; });
  await page.route(workListing, async (route) => {
    await held;
    await route.continue();
  });
  const late = page.waitForResponse((r) => workListing(new URL(r.url())));
  await page.click('#items a.folder >> text=Work');
  await page.goBack();
  await waitForPlace(page, top, { row: 'Starred' });
  letGo();
  await (await late).finished();
  await page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => r()), 0)));
  now = await shown(page);
  check(JSON.stringify(now.crumbs) === JSON.stringify(top) && now.names[0] === 'Starred',
        'the top stays shown when the folder\'s listing comes late');
  await page.unroute(workListing);

  // Uploads: no file chosen, then names kept whole, a name too long for the disk.
  await page.click('#upload-button');
  check(await statusIs(page, T.chooseFileFirst), 'Upload with no file chosen says to choose one');
  const named = (name, body) => {
    const file = path.join(local, name);
    fs.writeFileSync(file, body);
    return file;
  };
  const long = 'n'.repeat(300) + '.txt';
  const keyName = '0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D';
  const uploads = [
    { what: 'a plain name', file: named('scan.jpg', 'scan bytes'), name: 'scan.jpg', stored: 'scan.jpg' },
    { what: 'a name taken', file: path.join(local, 'scan.jpg'), name: 'scan.jpg', stored: 'scan (1).jpg' },
    { what: 'a name with quotes', file: named('a "q".txt', 'quoted'), name: 'a "q".txt', stored: 'a "q".txt' },
    { what: 'Chinese and quotes', file: named('合同 "最终" 版.pdf', 'pdf'), name: '合同 "最终" 版.pdf', stored: '合同 "最终" 版.pdf' },
    { what: 'a name too long for the disk', file: { name: long, mimeType: 'text/plain', buffer: Buffer.from('x') },
      name: long, message: fill(T.nameTooLong, long) },
    // A document's directory is named by its key: such names are the library's, at the top.
    { what: 'a name in the key form', file: named(keyName, 'key'), name: keyName, message: fill(T.nameNotAllowed, keyName) },
    { what: 'a name in the key form, lower case', file: named(keyName.toLowerCase(), 'key'), name: keyName.toLowerCase(),
      message: fill(T.nameNotAllowed, keyName.toLowerCase()) },
    { what: 'a document\'s own key', file: named(fx.INVOICE, 'key'), name: fx.INVOICE,
      message: fill(T.nameNotAllowed, fx.INVOICE) },
  ];
  for (const u of uploads) {
    await upload(page, u.file);
    if (u.stored) {
      await statusIs(page, fill(T.uploaded, u.stored));
      const stored = path.join(fx.UPLOADS, u.stored);
      check(fs.existsSync(stored) && fs.readFileSync(stored).equals(fs.readFileSync(u.file)),
            u.what + ': stored as ' + JSON.stringify(u.stored) + ', and the page says so and where it went');
    } else {
      check(await statusIs(page, u.message) && !fs.existsSync(path.join(fx.UPLOADS, u.name)),
            u.what + ': nothing is saved, and the page says so');
    }
  }

  // An upload made in a folder: the page says it goes to the top, and it does.
  await page.click('#items a.folder >> text=Work');
  await waitForPlace(page, work, { row: 'Invoice' });
  check((await page.textContent('#upload-where-here')) === fill(T.uploadWhereInFolder, 'Work'),
        'in a folder, the page says uploads go to the top level');
  await upload(page, named('in-folder.txt', 'made in a folder'));
  await statusIs(page, fill(T.uploaded, 'in-folder.txt'));
  check(fs.existsSync(path.join(fx.UPLOADS, 'in-folder.txt')), 'the upload made in a folder is at the top level');
  await page.click('#root-crumb');
  await waitForPlace(page, top, { row: 'Starred' });

  // Download a page of the markup-named document.
  await page.click('#items a.doc >> nth=0');
  await page.waitForSelector('#items li[data-kind="page"]');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#items li[data-kind="page"] a[download]'),
  ]);
  check(fs.readFileSync(await download.path()).equals(fs.readFileSync(fx.PAGE)), 'the downloaded page equals the page file');

  // The app goes away (to the background: the server stops) and comes back.
  await page.click('#root-crumb');
  await waitForPlace(page, top, { row: 'Starred' });
  await fx.command('stop', 'STOPPED');
  await page.click('#items a.folder >> text=Work');
  now = await waitForPlace(page, work, { error: T.unreachable });
  check(now.names.length === 0, 'away: the folder\'s crumbs with the message, no list of another place');
  await page.goBack();
  now = await waitForPlace(page, top, { error: T.unreachable });
  check(now.names.length === 0, 'away: Back shows the top\'s crumbs with the message');
  await upload(page, named('away.txt', 'away'));
  check(await statusIs(page, T.unreachable), 'away: an upload says the app cannot be reached');
  await page.goForward();
  await waitForPlace(page, work, { error: T.unreachable });
  await fx.command('start', 'STARTED');
  await waitForPlace(page, work, { row: 'Invoice' });
  console.log('ok: back: the page shows the folder again by itself');
  await page.waitForFunction(() => document.getElementById('upload-status').hidden);
  console.log('ok: back: the upload\'s message that the app cannot be reached goes');

  // The library changes on the device under the page: whatever brings a
  // place up shows it as the app has it now.
  await page.click('#items a.doc >> text=Invoice');
  await waitForPlace(page, invoice, { row: 'page' });
  await fx.command('rename-work Crate', 'RENAMED');
  const crate = [...top, 'Crate'], crateInvoice = [...crate, 'Invoice'];
  const changed = [
    ['Back after the folder was renamed', () => page.goBack(), crate, { row: 'Invoice' }, workAddress, 'Crate – Lumadoc'],
    ['Forward', () => page.goForward(), crateInvoice, { row: 'page' }, invoiceAddress, 'Invoice – Lumadoc'],
    ['the document deleted, reload', async () => {
      await fx.command('delete-invoice', 'DELETED');
      await page.reload();
    }, crate, { empty: true }, workAddress, 'Crate – Lumadoc'],
    ['Back after the deletion', () => page.goBack(), crate, { empty: true }, workAddress, 'Crate – Lumadoc'],
  ];
  for (const [what, act, crumbs, has, hash, title] of changed) {
    await act();
    now = await waitForPlace(page, crumbs, has);
    check(now.hash === hash && now.title === title,
          what + ': shows ' + crumbs.join(' / ') + ' at "' + now.hash + '" titled ' + now.title);
  }

  // The app stopped with its port open: connections are taken and never
  // answered. The page says so within a few seconds, an upload too, and
  // both recover when the app goes on: the upload it took in meanwhile is
  // saved then, once, and the page says so and lets go of the file.
  await page.click('#root-crumb');
  await waitForPlace(page, top, { row: 'Starred' });
  fx.pause();
  await page.click('#items a.folder >> text=Crate');
  await waitForPlace(page, crate, { error: T.unreachable, within: 30000 });
  console.log('ok: stopped: the page says the app cannot be reached');
  await upload(page, named('stopped.txt', 'stopped'));
  check(await statusIs(page, T.unreachable, 30000), 'stopped: the upload says the app cannot be reached');
  await page.click('#upload-button');
  check(await statusIs(page, T.unreachable), 'stopped: a second click sends nothing more');
  fx.resume();
  await waitForPlace(page, crate, { empty: true });
  await statusIs(page, fill(T.uploaded, 'stopped.txt'));
  const chosenNow = () => page.evaluate(() => [document.getElementById('upload-file').files.length,
                                               document.getElementById('chosen-name').textContent]);
  check(JSON.stringify(await chosenNow()) === JSON.stringify([0, T.noFileChosen]) &&
        fs.readdirSync(fx.UPLOADS).filter((n) => n.startsWith('stopped')).join() === 'stopped.txt',
        'going on: the folder shows again, the upload is saved once, the page says so and the file is no longer chosen');

  // Long unbroken names wrap wherever they show (a row, the crumbs, the note
  // that uploads do not go into the folder, the chosen file, the upload's
  // message): the page never scrolls sideways, on a phone or a desktop.
  const longName = 'W'.repeat(190), longFile = 'L'.repeat(190);
  await fx.command('rename-work ' + longName, 'RENAMED');
  const sideways = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  for (const [i, width] of [375, 1280].entries()) {
    await page.setViewportSize({ width, height: 800 });
    await page.click('#root-crumb');
    await waitForPlace(page, top, { row: longName });
    check(await sideways() === 0, width + ' px: a row with a long name');
    await page.click('#items a.folder >> text=' + longName);
    await waitForPlace(page, [...top, longName], { empty: true });
    check(await page.isVisible('#upload-where-here') && await sideways() === 0,
          width + ' px: the crumbs and the note that uploads do not go into a folder of a long name');
    await upload(page, named(longFile + '.txt', 'long'));
    await statusIs(page, fill(T.uploaded, longFile + (i ? ' (1).txt' : '.txt')));
    check(await sideways() === 0, width + ' px: the upload\'s message with a long name');
    await page.setInputFiles('#upload-file', named(longFile + '.pdf', 'long'));
    check(await sideways() === 0, width + ' px: the chosen file with a long name');
  }

  // The app goes away while the list stays shown, and comes back: the
  // upload's message that it cannot be reached goes by itself, with no
  // other place opened.
  await page.click('#root-crumb');
  await waitForPlace(page, top, { row: longName });
  let app = fx;
  // An app that took the upload in saves it when it goes on, and the page
  // says so; one that refused it or went with it saved nothing.
  const aways = [
    ['Wi-Fi Transfer switched off', () => app.command('stop', 'STOPPED'), () => app.command('start', 'STARTED'), false],
    ['the app stopped (kill -STOP)', () => app.pause(), () => app.resume(), true],
    ['the app killed and started again', () => app.kill(), async () => {
      app = await startFixture('en_US', fx.PORT);
      fixtures.push(app);
    }, false],
  ];
  for (const [i, [what, away, back, saved]] of aways.entries()) {
    const name = 'away-' + i + '.txt';
    await away();
    await upload(page, named(name, 'away'));
    await statusIs(page, T.unreachable);
    check((await shown(page)).error === '', what + ': the upload says the app cannot be reached, the list stays');
    await back();
    if (saved) await statusIs(page, fill(T.uploaded, name));
    else await page.waitForFunction(() => document.getElementById('upload-status').hidden);
    check((await shown(page)).names.includes(longName) && fs.existsSync(path.join(app.UPLOADS, name)) === saved,
          what + ', then back: ' + (saved ? 'the page says the upload was saved' : 'the upload\'s message goes by itself'));
  }
  check(dialogs.length === 0, 'no dialog opened');
  await context.close();

  // ---------------- the app in Chinese ----------------
  const zfx = await startFixture('zh_CN');
  fixtures.push(zfx);
  const zh = stringsOf('zh-Hans.lproj');
  const zpage = await browser.newPage();
  zpage.setDefaultTimeout(120000);
  await zpage.goto(zfx.url);
  const Z = await zpage.$eval('#texts', (e) => ({ ...e.dataset }));
  check(await zpage.getAttribute('html', 'lang') === 'zh-Hans', 'the page says lang="zh-Hans"');
  const ztop = [zh.Home_All_Scan];
  await waitForPlace(zpage, ztop, { row: zh.Button_Starred });
  // Everything the page can say, gathered on the way: what shows, its title,
  // its buttons, and the texts its messages are made of.
  const said = [JSON.stringify(Z)];
  const gather = async () => said.push(await zpage.evaluate(() => document.title + '\n' + document.body.innerText));
  await gather();
  await zpage.click('#items a.doc >> nth=0');
  await waitForPlace(zpage, [...ztop, hostile], { row: 'page' });
  await gather();
  await zpage.click('#upload-button');
  await statusIs(zpage, zh.Web_ChooseFileFirst);
  await gather();
  await upload(zpage, named('报告.txt', 'zh'));
  await statusIs(zpage, fill(zh.Web_Uploaded, '报告.txt'));
  await gather();
  await zfx.command('stop', 'STOPPED');
  await zpage.click('#root-crumb');
  await waitForPlace(zpage, ztop, { error: zh.Web_Unreachable });
  await gather();
  const english = said.join('\n').match(/\b(Upload|Uploaded|Open|Download|Choose|No file|Failed|fetch|Try Again|Nothing)\b/);
  check(!english, 'with the app in Chinese no English text shows' + (english ? ' (' + english[0] + ')' : ''));
  for (const key of ['Web_Upload', 'Web_Open', 'Web_Download', 'Web_ChooseFile', 'Web_NoFileChosen', 'Web_TryAgain'])
    check(said.some((s) => s.includes(zh[key])), 'the Chinese ' + key + ' shows: ' + zh[key]);
  await browser.close();
  for (const f of fixtures) await f.stop();
  console.log('transfer page test passed');
} catch (e) {
  console.error(e.stack || String(e));
  await browser.close();
  for (const f of fixtures) f.stop();
  process.exit(1);
} finally {
  fs.rmSync(local, { recursive: true, force: true });
}
