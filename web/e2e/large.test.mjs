// The page with a large collection in Debian's Chromium: the memory list of
// 5,000 records is drawn as a window that still scrolls, counts and announces
// like the whole list; and the layout holds on a narrow screen and with a
// 500-character name. Run after `npm run build`, like page.test.mjs.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './servers.mjs';

const CHROMIUM = process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium';
const DIST_PAGE = fileURLToPath(new URL('../dist/index.html', import.meta.url));
const SHOTS = process.env.CORVANTA_E2E_SHOTS;
const skip = !existsSync(CHROMIUM) ? `no browser at ${CHROMIUM}` : !existsSync(DIST_PAGE) ? 'dist/ not built' : false;

const COUNT = 5000;
const LONG_NAME = `长名字${'很'.repeat(494)}的记录`;

function collection(snapshot) {
  const at = '2026-01-05T08:00:00.000Z';
  const id = (i) => `entity-large-${String(i).padStart(5, '0')}`;
  const entities = [];
  for (let i = 0; i < COUNT; i += 1) {
    entities.push({
      id: id(i),
      name: i === 7 ? LONG_NAME : `记录 ${i} 号`,
      templateId: null,
      category: i % 2 ? 'Bank Account' : 'Website Account',
      status: 'ACTIVE',
      privacy: 'PRIVATE',
      tags: [],
      fields: [{ id: `field-large-${i}`, entityId: id(i), key: 'region', valueType: 'text', value: 'JP', privacy: 'PRIVATE', searchable: true }],
      createdAt: at,
      // The long name is the most recently changed record, first on Home.
      updatedAt: i === 7 ? '2026-02-01T08:00:00.000Z' : at,
    });
  }
  const relations = [{ id: 'relation-large-1', sourceId: id(7), type: 'PAID_BY', targetId: id(8), note: null, privacy: 'PRIVATE', createdAt: at }];
  return { ...snapshot, entities, relations, events: [] };
}

describe('the page with 5,000 records', { skip }, () => {
  let browser;
  let server;
  const problems = [];

  before(async () => {
    server = await startServer([]);
    await server.invoke('initialize_vault', { password: 'correct horse battery' });
    await server.invoke('save_snapshot', { snapshot: collection(await server.invoke('load_snapshot')), unlinkIds: [] });
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openPage(viewport = { width: 1280, height: 860 }) {
    const context = await browser.newContext({ viewport, locale: 'zh-CN' });
    const page = await context.newPage();
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(`${server.url}/#access=${server.token}`);
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    await page.waitForLoadState('networkidle');
    return page;
  }

  async function shot(page, name) {
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png`, fullPage: false });
  }

  it('scrolls the list to its end and opens the last record', async () => {
    const page = await openPage();
    await page.getByRole('button', { name: '记忆', exact: true }).click();
    await page.getByText(`${COUNT} 条记忆`).waitFor();
    const list = page.locator('.memory-list .rows');
    // Only a window of rows is in the document, but the list is as tall as all of them.
    const drawn = await list.locator('> li').count();
    assert.ok(drawn > 0 && drawn < 100, `${drawn} rows drawn`);
    const first = list.locator('> li').first();
    assert.deepEqual([await first.getAttribute('aria-posinset'), await first.getAttribute('aria-setsize')], ['1', String(COUNT)]);
    assert.ok((await page.evaluate(() => document.documentElement.scrollHeight)) > COUNT * 50);

    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    // The vault keeps no order of its own: the last row is the loaded snapshot's last record.
    const lastName = (await server.invoke('load_snapshot')).entities.at(-1).name;
    const last = list.locator(`> li[aria-posinset="${COUNT}"]`);
    await last.waitFor();
    assert.equal(await last.getAttribute('aria-setsize'), String(COUNT));
    assert.equal(await last.locator('.row-name').textContent(), lastName);
    await shot(page, 'large-list-end');
    await last.getByRole('button').click();
    await page.locator('.memory-detail').getByRole('heading', { name: lastName }).waitFor();

    // Back on the list, the keyboard walks on past the drawn rows.
    await page.getByRole('button', { name: '← 返回记忆列表' }).click();
    await page.evaluate(() => window.scrollTo(0, 0));
    await list.locator('> li[aria-posinset="1"] button').focus();
    for (let i = 0; i < 60; i += 1) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('li')?.getAttribute('aria-posinset')), '61');
    await page.close();
  });

  it('the relation choice of the editor offers every other record once the user reaches it', async () => {
    const page = await openPage();
    await page.locator('.recent .row').first().click();
    await page.getByRole('button', { name: '编辑' }).click();
    const row = page.getByRole('dialog', { name: '编辑记录' }).locator('.relation-row');
    const other = row.getByLabel('对方', { exact: true });
    assert.equal(await other.inputValue(), 'entity-large-00008');
    await other.focus();
    assert.equal(await other.locator('option').count(), COUNT - 1);
    assert.equal(await other.inputValue(), 'entity-large-00008');
    await page.close();
  });

  it('holds its layout at 390 pixels and with a 500-character name', async () => {
    const page = await openPage({ width: 390, height: 844 });
    const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

    // Home: the long name is one clamped line, its full text in the title.
    const recent = page.locator('.recent .row-name').first();
    assert.equal(await recent.getAttribute('title'), LONG_NAME);
    const box = await recent.boundingBox();
    assert.ok(box.height < 40, `name ${box.height} px high`);
    assert.equal(await overflow(), 0);
    await shot(page, 'narrow-home');

    // The editor's rows stay inside the dialog, and labels stay on one line.
    await recent.click();
    await page.getByRole('button', { name: '编辑' }).click();
    const dialog = page.getByRole('dialog', { name: '编辑记录' });
    await dialog.getByRole('button', { name: '＋ 字段' }).click();
    await dialog.getByRole('button', { name: '＋ 提醒' }).click();
    const fit = await dialog.evaluate((element) => {
      const right = element.getBoundingClientRect().right;
      const controls = [...element.querySelectorAll('input, select, textarea, button')];
      const outside = controls.filter((c) => c.getBoundingClientRect().right > right + 0.5).length;
      const tall = [...element.querySelectorAll('label > span')].filter((s) => s.getBoundingClientRect().height > 30).length;
      return { outside, tall, scroll: element.scrollWidth - element.clientWidth };
    });
    await shot(page, 'narrow-editor');
    assert.deepEqual(fit, { outside: 0, tall: 0, scroll: 0 });
    await dialog.getByRole('button', { name: '取消' }).click();

    // The graph's picker stays on the screen with the long name chosen.
    await page.getByRole('button', { name: '关系图' }).first().click();
    await page.getByText('2 个相关记忆').waitFor();
    const picker = page.locator('.graph-page .page-head select');
    assert.equal(await picker.inputValue(), 'entity-large-00007');
    const pickerBox = await picker.boundingBox();
    assert.ok(pickerBox.x + pickerBox.width <= 390, `picker ends at ${pickerBox.x + pickerBox.width}`);
    assert.equal(await overflow(), 0);
    await shot(page, 'narrow-graph');
    await page.close();
  });

  it('ran without script errors', () => {
    assert.deepEqual(problems, []);
  });
});
