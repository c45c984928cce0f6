// End-to-end runs of the built page in Debian's Chromium. Run after
// `npm run build`:
//   node --test e2e/                                  (the stand-in server)
//   CORVANTA_E2E_SERVER=../build/x/corvanta node --test e2e/   (the program)
// Skipped when Chromium or dist/ is missing. Screenshots go to
// $CORVANTA_E2E_SHOTS when that is set.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { MODEL, startModelServer } from './model-server.mjs';
import { startServer } from './servers.mjs';

const CHROMIUM = process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium';
const DIST_PAGE = fileURLToPath(new URL('../dist/index.html', import.meta.url));
const SHOTS = process.env.CORVANTA_E2E_SHOTS;
const skip = !existsSync(CHROMIUM) ? `no browser at ${CHROMIUM}` : !existsSync(DIST_PAGE) ? 'dist/ not built' : false;

describe('the page in a browser', { skip }, () => {
  let browser;
  let server;
  let model;
  const problems = [];
  /** Every command the pages sent, in order: { command, args }. */
  const sent = [];
  const sentNamed = (name) => sent.filter((c) => c.command === name);

  before(async () => {
    model = await startModelServer();
    server = await startServer(model.replies);
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await model?.close();
  });

  async function openPage(path = `/#access=${server.token}`) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, locale: 'zh-CN' });
    const page = await context.newPage();
    page.on('console', (message) => {
      // The 401 of the wrong-token run is logged by the browser itself.
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/invoke') sent.push(JSON.parse(request.postData() ?? '{}'));
    });
    await page.goto(server.url + path);
    return page;
  }

  /** Waits for the ready page and for its start-up commands to finish. */
  async function home(page) {
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    // The sample chips are enabled once the busy flag of the opening action is off.
    await page.waitForFunction(() => document.querySelector('.samples .chip')?.disabled === false);
    await page.waitForLoadState('networkidle');
  }

  async function shot(page, name) {
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/${name}.png`, fullPage: false });
  }

  it('a wrong token ends on the access form with its message', async () => {
    const page = await openPage('/#access=wrong');
    await page.getByRole('alert').filter({ hasText: '访问口令无效' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: '登录' }).count(), 1);
    await page.close();
  });

  it('takes the token from the address, creates the vault and reaches Home', async () => {
    const page = await openPage(`/#access=${server.token}`);
    await page.getByRole('heading', { name: '创建记忆库' }).waitFor();
    assert.equal(new URL(page.url()).hash, '');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('corvanta-access')), server.token);
    await shot(page, 'create');

    await page.getByLabel('主密码').fill('correct horse battery');
    await page.getByLabel('再输入一次').fill('correct horse batterY');
    await page.getByRole('button', { name: '创建' }).click();
    await page.getByRole('alert').filter({ hasText: '两次密码不一致' }).waitFor();
    assert.equal(sentNamed('initialize_vault').length, 0);

    await page.getByLabel('再输入一次').fill('correct horse battery');
    await page.getByRole('button', { name: '创建' }).click();
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    await shot(page, 'home-empty');
    await page.close();
  });

  it('edits a record by hand and shows it in the memory detail', async () => {
    const page = await openPage();
    await home(page);
    await page.getByRole('button', { name: '＋ 手动记录' }).click();
    const editor = page.getByRole('dialog', { name: '新建记录' });
    await editor.getByLabel('名称').fill('Saily 美国号码');
    await editor.getByLabel('类型').selectOption('Phone / SIM');
    await editor.getByRole('button', { name: '＋ 字段' }).click();
    await editor.getByLabel('字段名称').fill('monthly_cost');
    await editor.getByLabel('格式').selectOption('number');
    await editor.getByLabel('值').fill('12abc');
    await editor.getByRole('button', { name: '保存' }).click();
    await editor.getByRole('alert').filter({ hasText: 'monthly_cost：请输入数字' }).waitFor();
    await editor.getByLabel('值').fill('1e3');
    await editor.getByRole('button', { name: '＋ 字段' }).click();
    await editor.getByLabel('字段名称').fill('region');
    await editor.getByLabel('值').nth(1).fill('US');
    await editor.getByLabel('标签').fill('备用，主用');
    await shot(page, 'editor');
    await editor.getByRole('button', { name: '保存' }).click();
    await page.getByRole('heading', { name: 'Saily 美国号码' }).waitFor();
    await page.getByRole('status').filter({ hasText: '已保存' }).waitFor();
    const stored = (await server.invoke('load_snapshot')).entities[0];
    assert.equal(stored.fields[0].value, 1000);
    assert.deepEqual(stored.tags, ['备用', '主用']);
    assert.match(stored.id, /^entity-[0-9a-f-]{36}$/);
    await shot(page, 'detail');

    await page.getByRole('button', { name: '记忆', exact: true }).click();
    await page.getByLabel('搜索记忆').fill('美国');
    await page.getByText('1 条记忆').waitFor();
    await page.getByLabel('搜索记忆').fill('business');
    await page.getByText('0 条记忆').waitFor();
    await page.close();
  });

  it('draws the relation graph around a record', async () => {
    const page = await openPage();
    await home(page);
    // A second record linked to the first.
    await page.getByRole('button', { name: '＋ 手动记录' }).click();
    const editor = page.getByRole('dialog', { name: '新建记录' });
    await editor.getByLabel('名称').fill('Google 大号');
    await editor.getByRole('button', { name: '＋ 关联' }).click();
    await editor.getByLabel('关系').selectOption('REGISTERED_WITH');
    await editor.getByRole('button', { name: '保存' }).click();
    await page.getByRole('heading', { name: 'Google 大号' }).waitFor();
    await page.getByRole('button', { name: '关系图' }).first().click();
    await page.getByRole('heading', { name: '关系图' }).waitFor();
    await page.getByText('2 个相关记忆').waitFor();
    assert.equal(await page.locator('.graph-node').count(), 2);
    await page.getByRole('button', { name: '放大' }).click();
    await shot(page, 'graph');
    await page.close();
  });

  it('settings: idle lock and model check', async () => {
    const page = await openPage();
    await home(page);
    await page.getByRole('button', { name: '设置' }).click();
    await page.getByLabel('自动锁定').selectOption('60');
    await page.getByRole('status').filter({ hasText: '已保存' }).waitFor();
    assert.equal((await server.invoke('vault_status')).idleMinutes, 60);
    assert.deepEqual(sentNamed('set_idle_minutes').at(-1).args, { minutes: 60 });
    await page.getByRole('button', { name: '检查连接' }).click();
    await page.getByText('没有连接到这个模型，请检查服务和模型名称').waitFor();
    await page.getByRole('button', { name: '自带 API Key' }).click();
    assert.equal(await page.getByLabel('API Key').getAttribute('type'), 'password');
    assert.equal(await page.getByLabel('模型名称').inputValue(), '');
    await shot(page, 'settings');
    await page.close();
  });

  it('stores a capture and keeps it when the model fails', async () => {
    const page = await openPage();
    await home(page);
    await page.getByRole('button', { name: '一项订阅' }).click();
    await page.getByRole('button', { name: '整理预览' }).click();
    await page.getByRole('alert').filter({ hasText: '原文已保留在待确认区。' }).waitFor();
    const captures = (await server.invoke('load_snapshot')).captures ?? [];
    assert.equal(captures.filter((c) => c.status === 'PENDING').length, 1);
    await shot(page, 'inbox-failed');
    await page.close();
  });

  it('organises a capture into a staged proposal under review', async () => {
    await server.invoke('save_ai_config', {
      config: { kind: 'ollama', baseUrl: model.url, model: MODEL, apiKey: '', responseFormat: 'json_object' },
    });
    model.replies.push(
      JSON.stringify({
        entitiesToCreate: [{ ref: 'sub', name: 'SuperGrok', type: 'Subscription', status: 'ACTIVE', attributes: {}, notes: '' }],
        entitiesToUpdate: [],
        relationsToCreate: [],
        eventsToCreate: [{ entityRef: 'sub', type: 'EXPIRY', dueAt: '2026-12', policy: 'DO_NOT_RENEW', note: '' }],
        uncertainty: [],
      }),
    );
    const page = await openPage();
    await home(page);
    await page.getByRole('button', { name: '一项订阅' }).click();
    await page.getByLabel('告诉栈羽一件事').press('Control+Enter');
    await page.getByRole('button', { name: '确认保存' }).waitFor();
    const staged = sentNamed('stage_proposal').at(-1);
    assert.equal(staged.args.provider, MODEL);
    assert.equal(staged.args.content.eventsToCreate[0].precision, 'month');
    await shot(page, 'review');
    await page.close();
  });

  it('locks by keyboard; shortcuts then ask to unlock first', async () => {
    const page = await openPage();
    await home(page);
    await page.keyboard.press('Control+Shift+KeyL');
    await page.getByRole('heading', { name: '解锁记忆库' }).waitFor();
    await page.keyboard.press('Control+KeyK');
    assert.equal(await page.getByRole('alert').count(), 0);
    await page.keyboard.press('Control+Shift+Space');
    await page.getByRole('alert').filter({ hasText: '先解锁记忆库，再使用快捷键记录。' }).waitFor();
    await page.getByLabel('主密码').fill('correct horse battery');
    await page.getByRole('button', { name: '解锁' }).click();
    await home(page);
    await page.keyboard.press('Control+KeyK');
    await page.getByRole('dialog', { name: '随手记下一件事' }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'quick-capture');
    await shot(page, 'quick');
    await page.close();
  });

  it('ran without script errors or policy violations', () => {
    assert.deepEqual(problems, []);
  });
});
