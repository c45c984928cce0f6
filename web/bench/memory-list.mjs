// Times the page's interactions in Chromium against the program, with a small
// collection (50 records) and a large one (5,000 records) in one run, and
// prints the ratio of each interaction's time at 5,000 to its time at 50.
// Each collection has one field per record, one relation per two records and
// one event per five records.
//
// Each figure runs from performance.now() just before the click or keystroke
// (dispatched inside the page) until the DOM shows the expected result, plus
// the time to the next painted frame. Long tasks (PerformanceObserver
// "longtask") that start during an interaction are noted, and any over 200 ms
// is listed. For the save, the time from the moment fetch() hands the request
// over until the reply's body is read is reported as the server's share
// (sending the body, the server's work, receiving the reply); the rest (the
// editor's work, writing the JSON text, parsing the reply, drawing) as the
// page's. Not part of any test run.
//
//   npm run build
//   CORVANTA_E2E_SERVER=../build/release/corvanta node bench/memory-list.mjs [rounds]
//       [--baseline=OTHER_BINARY]   the same run against a second binary first
//                                    (for example one built before a change),
//                                    printed side by side as before/after
//       [--profile=DIR]             a CPU profile of each interaction at the
//                                    largest size, written as DIR/NAME.cpuprofile
//       [--sizes=50,5000]
//       [--baseline-assets=DIR]     the same run with the page's script and
//                                    style sheet from DIR first (for example
//                                    web/dist built before a change), printed
//                                    side by side as before/after
//       [--assets=DIR]              the page's script and style sheet from DIR
//                                    instead of the program (for example an
//                                    unminified build, to read a profile)
//
// Goal: each interaction of the table at 5,000 records within 2 x its time at
// 50 records and within 150 ms (250 ms for the graph root), no long task over
// 200 ms.

import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startServer } from '../e2e/servers.mjs';

const CHROMIUM = process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium';
const args = process.argv.slice(2);
const option = (name) => args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
const ROUNDS = Number(args.find((a) => /^\d+$/.test(a)) ?? 5);
const BASELINE = option('baseline');
const PROFILE_DIR = option('profile');
const ASSETS = option('assets');
const BASELINE_ASSETS = option('baseline-assets');
const SIZES = (option('sizes') ?? '50,5000').split(',').map(Number);
const PASSWORD = 'bench password 5000';
const CATEGORIES = ['Account', 'Email', 'Phone / SIM', 'Payment Card', 'Subscription', 'Service', 'Domain', 'Server', 'Bank Account', 'Generic'];
const REGIONS = ['US', 'JP', 'CN', 'HK', 'TW'];
const LONG_TASK_LIMIT = 200;

/** The interactions of the goal, with their limits; the others are reported only. */
const TABLE = [
  ['open the memory list', 150],
  ['type a search leaving one record', 150],
  ['clear the search', 150],
  ['pick the group 资金', 150],
  ['back to 全部', 150],
  ['open the editor (编辑)', 150],
  ['pick a graph root', 250],
];
const EXTRA = ['open the graph page', 'save one edit', '  of which the page', '  of which the server', 'back to the list after saving'];

if (!process.env.CORVANTA_E2E_SERVER) {
  console.error('Set CORVANTA_E2E_SERVER to the program binary (for example ../build/release/corvanta).');
  process.exit(2);
}
if (!existsSync(CHROMIUM)) {
  console.error(`No browser at ${CHROMIUM}.`);
  process.exit(2);
}

const nameOf = (i) => `记录 ${i} 号`;

/** Records in snapshot order; the `target`'s updatedAt is the newest. */
function collection(size, target, snapshot) {
  const at = new Date(Date.now() - 60000).toISOString();
  const id = (i) => `entity-bench-${String(i).padStart(5, '0')}`;
  const entities = [];
  for (let i = 0; i < size; i += 1) {
    entities.push({
      id: id(i),
      name: nameOf(i),
      templateId: null,
      category: CATEGORIES[i % CATEGORIES.length],
      status: 'ACTIVE',
      privacy: 'PRIVATE',
      tags: [],
      fields: [{ id: `field-bench-${i}`, entityId: id(i), key: 'region', valueType: 'text', value: REGIONS[i % REGIONS.length], privacy: 'PRIVATE', searchable: true }],
      createdAt: at,
      updatedAt: i === target ? new Date().toISOString() : at,
    });
  }
  const half = size / 2;
  const relations = [];
  for (let i = 0; i < half; i += 1) {
    relations.push({ id: `relation-bench-${i}`, sourceId: id(i), type: 'PAID_BY', targetId: id(i + half), note: null, privacy: 'PRIVATE', createdAt: at });
  }
  const events = [];
  for (let i = 0; i < size; i += 5) {
    events.push({ id: `event-bench-${i}`, entityId: id(i), type: 'RENEWAL', dueAt: `2027-0${1 + (i % 9)}-15`, duePrecision: 'day', recurrence: null, policy: 'MANUAL', status: 'UPCOMING', note: null });
  }
  return { ...snapshot, entities, relations, events };
}

/** Runs `act` in the page; answers the ms until `done()` holds in the DOM and until the next frame, and the long tasks meanwhile. */
async function timeInPage(page, act, done) {
  return page.evaluate(
    ([actText, doneText]) =>
      new Promise((resolve, reject) => {
        const act = new Function(actText);
        const done = new Function(`return (${doneText})`);
        const start = performance.now();
        let finished = false;
        const check = () => {
          if (finished || !done()) return;
          finished = true;
          observer.disconnect();
          const dom = performance.now() - start;
          requestAnimationFrame(() =>
            setTimeout(() => {
              const painted = performance.now() - start;
              // Long tasks are reported a little after they end.
              setTimeout(() => {
                const tasks = window.__longTasks.filter((t) => t.startTime + t.duration >= start).map((t) => t.duration);
                resolve({ dom, painted, longest: Math.max(0, ...tasks), start });
              }, 50);
            }, 0),
          );
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
        setTimeout(() => {
          if (!finished) reject(new Error(`no result within 20 s: ${doneText}`));
        }, 20000);
        act();
        check();
      }),
    [act, done],
  );
}

// --- what the page is asked to do, and how it shows that it is done ---------

const clickNav = (label) =>
  `[...document.querySelectorAll('nav .nav-label')].find((s) => s.textContent === ${JSON.stringify(label)}).closest('button').click();`;
const clickButton = (text, scope = 'document') =>
  `[...${scope}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)}).click();`;
const setValue = (selector, text, proto = 'HTMLInputElement', eventName = 'input') => `
  const element = document.querySelector(${JSON.stringify(selector)});
  Object.getOwnPropertyDescriptor(${proto}.prototype, 'value').set.call(element, ${JSON.stringify(text)});
  element.dispatchEvent(new Event(${JSON.stringify(eventName)}, { bubbles: true }));`;
const typeQuery = (text) => setValue('input[aria-label="搜索记忆"]', text);

/** The count line reads `count` and the rows are drawn (all of them, or a window of a list that says its size). */
const listShows = (count) => `(() => {
  if (document.querySelector('.memory-list .count-line')?.textContent !== '${count} 条记忆') return false;
  if (${count} === 0) return document.querySelector('.memory-list .empty') !== null;
  const rows = document.querySelectorAll('.memory-list .rows > li');
  return rows.length === ${count} || (rows.length > 0 && rows[0].getAttribute('aria-setsize') === '${count}');
})()`;
const detailShows = (name) => `document.querySelector('.memory-detail h1')?.textContent === ${JSON.stringify(name)}`;
const editorShows = `document.querySelector('dialog.editor-dialog')?.open === true && document.querySelector('#editor-title')?.textContent === '编辑记录'`;
const graphShows = `document.querySelector('.graph-canvas .graph-node.root') !== null && document.querySelector('.graph-hint') !== null`;
const graphRootIs = (name) =>
  `document.querySelector('.graph-node.root .node-name')?.textContent === ${JSON.stringify(name)} && document.querySelector('.picked-name')?.textContent === ${JSON.stringify(name)}`;

async function measureSize(browser, size, profileDir, assets) {
  const server = await startServer([]);
  try {
    await server.invoke('initialize_vault', { password: PASSWORD });
    const empty = await server.invoke('load_snapshot');
    const target = Math.floor(size * 0.42);
    const saved = await server.invoke('save_snapshot', { snapshot: collection(size, target, empty), unlinkIds: [] });
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, locale: 'zh-CN' });
    await context.addInitScript(() => {
      window.__longTasks = [];
      new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries())).observe({ type: 'longtask', buffered: true });
      // Notes when each command leaves the page and when its reply is read.
      window.__requests = [];
      const fetch = window.fetch;
      window.fetch = async function (...args) {
        const request = { sent: 0, read: 0 };
        const pending = fetch.apply(this, args);
        request.sent = performance.now();
        window.__requests.push(request);
        const response = await pending;
        response.json = async () => {
          const text = await response.text();
          request.read = performance.now();
          return JSON.parse(text);
        };
        return response;
      };
    });
    if (assets) {
      await context.route('**/assets/*', (route) => route.fulfill({ path: join(assets, 'assets', new URL(route.request().url()).pathname.split('/').pop()) }));
    }
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    page.on('dialog', (dialog) => void dialog.accept());
    await page.goto(`${server.url}/#access=${server.token}`);
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    await page.waitForLoadState('networkidle');
    const cdp = profileDir ? await context.newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    }

    const samples = new Map([...TABLE.map(([n]) => n), ...EXTRA].map((n) => [n, []]));
    const longTasks = [];
    const rootPick = Math.floor(size * 0.7);
    const groupCount = (size / CATEGORIES.length) * 2;
    for (let round = 0; round < ROUNDS; round += 1) {
      const last = round === ROUNDS - 1;
      const timed = async (name, act, done) => {
        const profiling = cdp && last;
        if (profiling) await cdp.send('Profiler.start');
        const result = await timeInPage(page, act, done);
        if (profiling) {
          const { profile } = await cdp.send('Profiler.stop');
          writeFileSync(join(profileDir, `${size}-${name.replace(/[^\w]+/g, '_')}.cpuprofile`), JSON.stringify(profile));
        }
        samples.get(name).push(result.painted);
        if (result.longest > LONG_TASK_LIMIT) longTasks.push(`${name}: ${result.longest.toFixed(0)} ms`);
        return result;
      };
      const newName = `${nameOf(target)}${round % 2 === 0 ? ' 改' : ''}`;

      await page.evaluate(clickNav('首页'));
      await page.getByRole('heading', { name: '随手记' }).waitFor();
      await timed('open the memory list', clickNav('记忆'), listShows(size));
      await timed('type a search leaving one record', typeQuery(nameOf(target)), listShows(1));
      await timed('clear the search', clickButton('×', "document.querySelector('.search-box')"), listShows(size));
      await timed('pick the group 资金', clickButton('资金', "document.querySelector('.filter-row')"), listShows(groupCount));
      await timed('back to 全部', clickButton('全部', "document.querySelector('.filter-row')"), listShows(size));

      // The target record is the most recently changed one, first on Home.
      await page.evaluate(clickNav('首页'));
      await page.locator('.recent .row').first().click();
      await page.locator('.memory-detail h1').waitFor();
      await timed('open the editor (编辑)', clickButton('编辑'), editorShows);

      await page.evaluate(setValue('dialog.editor-dialog .editor-grid input', newName));
      const save = await timed(
        'save one edit',
        `document.querySelector('dialog.editor-dialog button[type="submit"]').click();`,
        `${detailShows(newName)} && document.querySelector('dialog.editor-dialog') === null`,
      );
      const server = await page.evaluate(
        (start) => window.__requests.filter((r) => r.sent >= start).map((r) => r.read - r.sent)[0] ?? 0,
        save.start,
      );
      samples.get('  of which the server').push(server);
      samples.get('  of which the page').push(save.painted - server);
      await timed('back to the list after saving', clickButton('← 返回记忆列表'), listShows(size));

      await page.evaluate(clickNav('首页'));
      await page.getByRole('heading', { name: '随手记' }).waitFor();
      await timed('open the graph page', clickNav('关系图'), graphShows);
      const rootName = nameOf(rootPick + (round % 2));
      const rootId = `entity-bench-${String(rootPick + (round % 2)).padStart(5, '0')}`;
      // The page fills the picker while it is idle, within well under a
      // second; a person takes longer than that to reach it. (Reached sooner,
      // the focus fills the rest at once.) Then, as a person does: the choice
      // gets the focus, then a record is chosen.
      await page.waitForFunction((count) => document.querySelector('.graph-page .page-head select')?.options.length === count + 1, size);
      const pick = `document.querySelector('.graph-page .page-head select').focus();${setValue('.graph-page .page-head select', rootId, 'HTMLSelectElement', 'change')}`;
      await timed('pick a graph root', pick, graphRootIs(rootName));
      await page.evaluate(() => (window.__requests = []));
    }
    await context.close();
    return { size, revision: saved.revision, samples, longTasks };
  } finally {
    await server.close();
  }
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;

async function measureBinary(binary, label, assets = ASSETS) {
  process.env.CORVANTA_E2E_SERVER = binary;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  try {
    const results = [];
    for (const size of SIZES) {
      const profileDir = PROFILE_DIR && size === Math.max(...SIZES) ? join(PROFILE_DIR, label) : null;
      if (profileDir) mkdirSync(profileDir, { recursive: true });
      results.push(await measureSize(browser, size, profileDir, assets));
    }
    return { label, version: browser.version(), results };
  } finally {
    await browser.close();
  }
}

function report({ label, version, results }) {
  const [small, large] = [results[0], results.at(-1)];
  console.log(`\n== ${label}: Chromium ${version}, ${ROUNDS} rounds, median of the painted times`);
  console.log(`${'interaction'.padEnd(34)}${`${small.size} records`.padStart(12)}${`${large.size} records`.padStart(16)}   ratio  goal`);
  let missed = 0;
  const medians = new Map();
  for (const name of [...TABLE.map(([n]) => n), ...EXTRA]) {
    const a = median(small.samples.get(name));
    const b = median(large.samples.get(name));
    medians.set(name, b);
    const limit = TABLE.find(([n]) => n === name)?.[1];
    let goal = '';
    if (limit !== undefined) {
      const ok = b <= limit && b <= 2 * Math.max(a, 1);
      missed += ok ? 0 : 1;
      goal = ok ? 'met' : `MISSED (limit ${limit} ms and 2 x ${a.toFixed(0)} ms)`;
    }
    console.log(`${name.padEnd(34)}${ms(a).padStart(12)}${ms(b).padStart(16)}   ${(b / Math.max(a, 0.1)).toFixed(1).padStart(5)}  ${goal}`);
  }
  for (const r of results) {
    console.log(r.longTasks.length ? `long tasks over ${LONG_TASK_LIMIT} ms at ${r.size}: ${r.longTasks.join('; ')}` : `no long task over ${LONG_TASK_LIMIT} ms at ${r.size}`);
    missed += r.longTasks.length;
  }
  console.log(missed ? 'goal missed' : 'goal met');
  return medians;
}

const BINARY = process.env.CORVANTA_E2E_SERVER;
const runs = [];
const compared = BASELINE !== undefined || BASELINE_ASSETS !== undefined;
if (BASELINE) runs.push(await measureBinary(BASELINE, 'before'));
else if (BASELINE_ASSETS) runs.push(await measureBinary(BINARY, 'before', BASELINE_ASSETS));
runs.push(await measureBinary(BINARY, compared ? 'after' : 'this build'));
const medians = runs.map(report);
if (medians.length === 2) {
  console.log(`\n== before / after at ${SIZES.at(-1)} records`);
  for (const [name, before] of medians[0]) {
    const after = medians[1].get(name);
    console.log(`${name.padEnd(34)}${ms(before)} -> ${ms(after)}   ${(before / Math.max(after, 0.1)).toFixed(1).padStart(6)} x faster`);
  }
}
