// Times the memory list in Chromium against the program with 5,000 records:
// how long the list takes to appear after "记忆" is pressed, and how long the
// list takes to follow a typed search. Each figure runs from performance.now()
// just before the interaction to the moment the DOM shows the expected result
// (the count line and the number of rows), plus the time to the next painted
// frame. Not part of any test run.
//
//   npm run build
//   CORVANTA_E2E_SERVER=../build/fe1/corvanta node bench/memory-list.mjs [rounds] [--content-visibility]
//
// --content-visibility adds "content-visibility: auto" to the list rows (an
// experiment on the page's own styles, with the page's policy bypassed) to see
// how much of the painted time is layout of rows outside the view.
//
// Goal: at most 100 ms for each figure.

import { existsSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startServer } from '../e2e/servers.mjs';

const CHROMIUM = process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium';
const RECORDS = 5000;
const ROUNDS = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 7);
const CONTENT_VISIBILITY = process.argv.includes('--content-visibility');
const PASSWORD = 'bench password 5000';
const REGIONS = ['US', 'JP', 'CN', 'HK', 'TW'];
const CATEGORIES = ['Account', 'Email', 'Phone / SIM', 'Payment Card', 'Subscription', 'Service', 'Domain', 'Server', 'Project', 'Generic'];

if (!process.env.CORVANTA_E2E_SERVER) {
  console.error('Set CORVANTA_E2E_SERVER to the program binary (for example ../build/fe1/corvanta).');
  process.exit(2);
}
if (!existsSync(CHROMIUM)) {
  console.error(`No browser at ${CHROMIUM}.`);
  process.exit(2);
}

function records(at) {
  const entities = [];
  for (let i = 0; i < RECORDS; i += 1) {
    const id = `entity-bench-${String(i).padStart(5, '0')}`;
    const field = (key, value) => ({ id: `field-bench-${i}-${key}`, entityId: id, key, valueType: 'text', value, privacy: 'PRIVATE', searchable: true });
    entities.push({
      id,
      name: `记录 ${i} 号`,
      templateId: null,
      category: CATEGORIES[i % CATEGORIES.length],
      status: 'ACTIVE',
      privacy: 'PRIVATE',
      tags: i % 2 ? ['主用'] : ['备用'],
      fields: [field('region', REGIONS[i % REGIONS.length]), field('notes', `第 ${i} 条的备注，provider ${i % 37}`)],
      createdAt: at,
      updatedAt: at,
    });
  }
  return entities;
}

/** Runs `act` in the page and answers the ms until `done()` holds in the DOM, and until the next frame. */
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
          requestAnimationFrame(() => setTimeout(() => resolve({ dom, painted: performance.now() - start }), 0));
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
        setTimeout(() => {
          if (!finished) reject(new Error(`no result within 10 s: ${doneText}`));
        }, 10000);
        act();
        check();
      }),
    [act, done],
  );
}

const listShows = (count) =>
  `document.querySelector('.memory-list .count-line')?.textContent === '${count} 条记忆' && ` +
  `document.querySelectorAll('.memory-list .rows > li').length === ${count}`;

const typeQuery = (text) => `
  const input = document.querySelector('input[aria-label="搜索记忆"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, ${JSON.stringify(text)});
  input.dispatchEvent(new Event('input', { bubbles: true }));`;

const clickButton = (label) => `
  [...document.querySelectorAll('nav .nav-label')].find((s) => s.textContent === ${JSON.stringify(label)}).closest('button').click();`;

function summary(name, samples) {
  const sorted = (key) => samples.map((s) => s[key]).sort((a, b) => a - b);
  const median = (list) => list[Math.floor(list.length / 2)];
  const dom = sorted('dom');
  const painted = sorted('painted');
  const line = `${name.padEnd(34)} DOM median ${median(dom).toFixed(1).padStart(7)} ms, max ${dom.at(-1).toFixed(1).padStart(7)} ms; painted median ${median(painted).toFixed(1).padStart(7)} ms, max ${painted.at(-1).toFixed(1).padStart(7)} ms`;
  const over = [median(dom) > 100 && 'DOM', median(painted) > 100 && 'painted'].filter(Boolean);
  return { line, over };
}

const server = await startServer([]);
let browser;
try {
  await server.invoke('initialize_vault', { password: PASSWORD });
  const snapshot = await server.invoke('load_snapshot');
  const saved = await server.invoke('save_snapshot', {
    snapshot: { ...snapshot, entities: records(new Date().toISOString()) },
    unlinkIds: [],
  });
  console.log(`${saved.entities.length} records stored (revision ${saved.revision})`);

  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  const context = await browser.newContext({
    viewport: { width: 1280, height: 860 },
    locale: 'zh-CN',
    bypassCSP: CONTENT_VISIBILITY,
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${server.url}/#access=${server.token}`);
  await page.getByRole('heading', { name: '随手记' }).waitFor();
  await page.waitForLoadState('networkidle');
  if (CONTENT_VISIBILITY) {
    await page.addStyleTag({ content: '.memory-list .rows > li { content-visibility: auto; contain-intrinsic-size: auto 52px; }' });
  }

  const cases = [
    { name: 'memory list render (5000 rows)', samples: [] },
    { name: 'search by name (1 row)', samples: [] },
    { name: 'search region word 日本 (1000 rows)', samples: [] },
    { name: 'search matching none (0 rows)', samples: [] },
    { name: 'search cleared (5000 rows)', samples: [] },
  ];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.evaluate(clickButton('首页'));
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    cases[0].samples.push(await timeInPage(page, clickButton('记忆'), listShows(RECORDS)));
    cases[1].samples.push(await timeInPage(page, typeQuery('记录 4242 号'), listShows(1)));
    cases[2].samples.push(await timeInPage(page, typeQuery('日本'), listShows(RECORDS / REGIONS.length)));
    cases[3].samples.push(await timeInPage(page, typeQuery('没有这个词'), listShows(0)));
    cases[4].samples.push(await timeInPage(page, typeQuery(''), listShows(RECORDS)));
  }
  console.log(`Chromium ${browser.version()}, ${ROUNDS} rounds (the first includes warm-up)${CONTENT_VISIBILITY ? ', rows with content-visibility: auto' : ''}`);
  let missed = 0;
  for (const c of cases) {
    const { line, over } = summary(c.name, c.samples);
    missed += over.length;
    console.log(`${line}${over.length ? `   ${over.join(' and ')} median > 100 ms` : ''}`);
  }
  console.log(missed ? 'goal (100 ms) missed on the lines marked' : 'goal met: every median is at most 100 ms');
} finally {
  await browser?.close();
  await server.close();
}
