// End-to-end runs of the built page in Debian's Chromium. Run after
// `npm run build`:
//   node --test e2e/                                  (the stand-in server)
//   CORVANTA_E2E_SERVER=../build/x/corvanta node --test e2e/   (the program)
// Skipped when Chromium or dist/ is missing; the export-file import runs only
// against the program. Screenshots go to $CORVANTA_E2E_SHOTS when that is set.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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

    // Both password checks run before any command. The field's own minimum
    // length stops an 11-character password in the browser; the page's check
    // behind it answers a submit that gets past the browser.
    const form = page.locator('form').filter({ has: page.getByLabel('主密码') });
    const commandsBefore = sent.length;
    await page.getByLabel('主密码').fill('eleven char');
    await page.getByLabel('再输入一次').fill('eleven char');
    await page.getByRole('button', { name: '创建' }).click();
    assert.equal(await page.getByLabel('主密码').evaluate((input) => input.validity.tooShort), true);
    await form.evaluate((element) => element.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    await page.getByRole('alert').filter({ hasText: '主密码至少 12 个字符' }).waitFor();
    await page.getByLabel('主密码').fill('correct horse battery');
    await page.getByLabel('再输入一次').fill('correct horse batterY');
    await page.getByRole('button', { name: '创建' }).click();
    await page.getByRole('alert').filter({ hasText: '两次密码不一致' }).waitFor();
    assert.deepEqual(sent.slice(commandsBefore), []);
    assert.equal(await page.getByLabel('主密码').inputValue(), 'correct horse battery');

    await page.getByLabel('再输入一次').fill('correct horse battery');
    await page.getByRole('button', { name: '创建' }).click();
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    await shot(page, 'home-empty');
    await page.close();
  });

  it('a reload keeps the token: straight to Home, or to the unlock form once locked', async () => {
    const page = await openPage();
    await home(page);
    await page.reload();
    await home(page);
    assert.equal(await page.getByRole('heading', { name: '登录' }).count(), 0);

    await server.invoke('lock_vault');
    await page.reload();
    await page.getByRole('heading', { name: '解锁记忆库' }).waitFor();
    assert.equal(new URL(page.url()).hash, '');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('corvanta-access')), server.token);

    // A refused password stays typed and the form stays.
    await page.getByLabel('主密码').fill('not the password');
    await page.getByRole('button', { name: '解锁' }).click();
    await page.getByRole('alert').waitFor();
    assert.equal(await page.getByLabel('主密码').inputValue(), 'not the password');
    assert.equal(await page.getByRole('heading', { name: '解锁记忆库' }).count(), 1);

    await page.getByLabel('主密码').fill('correct horse battery');
    await page.getByRole('button', { name: '解锁' }).click();
    await home(page);
    assert.equal((await server.invoke('vault_status')).unlocked, true);
    await page.close();
  });

  it('notices a lock made elsewhere when the window regains focus or visibility', async () => {
    const page = await openPage();
    await home(page);
    await page.getByLabel('告诉栈羽一件事').fill('锁定前的草稿');
    await page.getByRole('button', { name: '记忆', exact: true }).click();
    await page.getByRole('heading', { name: '你的记忆' }).waitFor();

    const triggers = [
      ['focus', () => window.dispatchEvent(new Event('focus'))],
      ['visibilitychange', () => document.dispatchEvent(new Event('visibilitychange'))],
    ];
    for (const [name, trigger] of triggers) {
      await server.invoke('lock_vault');
      await page.evaluate(trigger);
      // Well inside the 30-second timer: the event itself started the re-check.
      await page.getByRole('heading', { name: '解锁记忆库' }).waitFor({ timeout: 3000 });
      await page.getByLabel('主密码').fill('correct horse battery');
      await page.getByRole('button', { name: '解锁' }).click();
      // The page shown before the lock comes back.
      await page.getByRole('heading', { name: '你的记忆' }).waitFor();
      assert.equal(await page.getByRole('alert').count(), 0, `after ${name}`);
    }
    // The reset emptied the draft.
    await page.getByRole('button', { name: '首页' }).click();
    assert.equal(await page.getByLabel('告诉栈羽一件事').inputValue(), '');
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

  it('hand editing: fields, tags, a relation and an event; delete unlinks', async () => {
    const page = await openPage();
    await home(page);
    const before = await server.invoke('load_snapshot');
    const google = before.entities.find((e) => e.name === 'Google 大号');
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      void dialog.accept();
    });

    await page.getByRole('button', { name: '＋ 手动记录' }).click();
    const editor = page.getByRole('dialog', { name: '新建记录' });
    await editor.getByLabel('名称').fill('  corvanta.example 域名 ');
    await editor.getByLabel('类型').selectOption('Domain');
    await editor.getByRole('button', { name: '＋ 字段' }).click();
    const fieldRow = editor.locator('.field-row');
    await fieldRow.getByPlaceholder('如尾号、余额、备注').fill('url');
    await fieldRow.getByLabel('格式').selectOption('url');
    await fieldRow.getByLabel('值').fill('https://corvanta.example/');
    await editor.getByLabel('标签').fill('dns，工作');
    await editor.getByRole('button', { name: '工作', exact: true }).click();
    await editor.getByRole('button', { name: '主用', exact: true }).click();
    assert.equal(await editor.getByLabel('标签').inputValue(), 'dns，主用');

    await editor.getByRole('button', { name: '＋ 关联' }).click();
    const relationRow = editor.locator('.relation-row');
    await relationRow.getByLabel('方向').selectOption('in');
    await relationRow.getByLabel('关系', { exact: true }).selectOption('MANAGES');
    await relationRow.getByLabel('对方', { exact: true }).selectOption(google.id);

    await editor.getByRole('button', { name: '＋ 提醒' }).click();
    const eventRow = editor.locator('.event-row');
    await eventRow.getByLabel('事项').selectOption('RENEWAL');
    await eventRow.getByLabel('日期').fill('2027-08');
    await eventRow.getByLabel('处理').selectOption('AUTO_RENEW');
    await editor.getByRole('button', { name: '保存' }).click();

    await page.getByRole('heading', { name: 'corvanta.example 域名' }).waitFor();
    await page.getByRole('status').filter({ hasText: '已保存' }).waitFor();
    await page.getByRole('button', { name: /^← 管理\s*Google 大号$/ }).waitFor();
    await page.getByText('2027-08 · 续费').waitFor();

    const saved = await server.invoke('load_snapshot');
    const entity = saved.entities.find((e) => e.name === 'corvanta.example 域名');
    assert.ok(entity, 'the name is stored trimmed');
    assert.equal(entity.category, 'Domain');
    assert.deepEqual(entity.tags, ['dns', '主用']);
    assert.deepEqual(
      entity.fields.map((f) => [f.key, f.valueType, f.value, f.entityId]),
      [['url', 'url', 'https://corvanta.example/', entity.id]],
    );
    const links = saved.relations.filter((r) => r.sourceId === entity.id || r.targetId === entity.id);
    assert.deepEqual(
      links.map((r) => [r.sourceId, r.type, r.targetId]),
      [[google.id, 'MANAGES', entity.id]],
    );
    assert.match(links[0].id, /^relation-[0-9a-f-]{36}$/);
    const events = saved.events.filter((e) => e.entityId === entity.id);
    assert.deepEqual(
      events.map((e) => [e.type, e.dueAt, e.duePrecision, e.policy, e.status]),
      [['RENEWAL', '2027-08', 'month', 'AUTO_RENEW', 'UPCOMING']],
    );
    assert.match(events[0].id, /^event-[0-9a-f-]{36}$/);

    // Delete: the question names the relations, the save sends the id to unlink.
    await page.getByRole('button', { name: '编辑' }).click();
    await page.getByRole('dialog', { name: '编辑记录' }).getByRole('button', { name: '删除记录' }).click();
    await page.getByRole('status').filter({ hasText: '已删除' }).waitFor();
    await page.getByRole('heading', { name: '你的记忆' }).waitFor();
    assert.equal(dialogs.at(-1), '删除“corvanta.example 域名”并解除它的全部关联？其他记录保留。');
    assert.deepEqual(sentNamed('save_snapshot').at(-1).args.unlinkIds, [entity.id]);
    const after = await server.invoke('load_snapshot');
    assert.equal(after.entities.some((e) => e.id === entity.id), false);
    assert.equal(after.relations.some((r) => r.sourceId === entity.id || r.targetId === entity.id), false);
    assert.equal(after.events.some((e) => e.entityId === entity.id), false);
    // The vault does not keep list order, so compare by id.
    const byId = (list) => [...list].sort((a, b) => (a.id < b.id ? -1 : 1));
    assert.deepEqual(byId(after.entities).map((e) => e.id), byId(before.entities).map((e) => e.id));
    assert.deepEqual(byId(after.relations), byId(before.relations));

    // A record without relations: the plain question and an empty unlink list.
    await page.getByRole('button', { name: '＋ 新建记录' }).click();
    await page.getByRole('dialog', { name: '新建记录' }).getByLabel('名称').fill('临时记录');
    await page.getByRole('dialog', { name: '新建记录' }).getByRole('button', { name: '保存' }).click();
    await page.getByRole('heading', { name: '临时记录' }).waitFor();
    const plain = (await server.invoke('load_snapshot')).entities.find((e) => e.name === '临时记录');
    assert.deepEqual([plain.category, plain.status, plain.privacy, plain.fields], ['Account', 'ACTIVE', 'PRIVATE', []]);
    await page.getByRole('button', { name: '编辑' }).click();
    await page.getByRole('dialog', { name: '编辑记录' }).getByRole('button', { name: '删除记录' }).click();
    await page.getByRole('status').filter({ hasText: '已删除' }).waitFor();
    assert.equal(dialogs.at(-1), '删除“临时记录”？');
    assert.deepEqual(sentNamed('save_snapshot').at(-1).args.unlinkIds, []);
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

  it('settings: the encrypted backup and the redacted list download as their file formats', async () => {
    const page = await openPage();
    await home(page);
    await page.getByRole('button', { name: '设置' }).click();

    const downloads = [
      { button: '导出加密备份', file: 'corvanta-encrypted-backup.json', format: 'tovik-varnel-backup' },
      { button: '导出脱敏清单', file: 'corvanta-redacted.json', format: 'tovik-varnel' },
    ];
    for (const { button, file, format } of downloads) {
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: button }).click(),
      ]);
      assert.equal(download.suggestedFilename(), file);
      const text = readFileSync(await download.path(), 'utf8');
      assert.equal(JSON.parse(text).format, format, button);
      if (format === 'tovik-varnel-backup') assert.equal(text.includes('Saily'), false, 'the backup is sealed');
    }
    assert.deepEqual(sentNamed('export_redacted').at(-1).args, { maskPrivate: true });
    await page.close();
  });

  it('settings: import preview of an old export file, then the import', { skip: !process.env.CORVANTA_E2E_SERVER && 'the stand-in server has no export-file import' }, async () => {
    const page = await openPage();
    await home(page);
    await page.getByRole('button', { name: '设置' }).click();
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-import-'));
    try {
      const path = join(dir, 'old-export.json');
      writeFileSync(path, JSON.stringify(oldExportFile()));
      const choose = async () => {
        const [chooser] = await Promise.all([
          page.waitForEvent('filechooser'),
          page.getByRole('button', { name: '导入旧 Varnel JSON' }).click(),
        ]);
        await chooser.setFiles(path);
      };
      const summary = page.getByText('3 个实体 · 2 条关系 · 1 个事件', { exact: true });
      await choose();
      await summary.waitFor();
      await shot(page, 'import-preview');
      await page.getByRole('button', { name: '取消' }).click();
      await summary.waitFor({ state: 'detached' });
      // The input was emptied, so the same file can be chosen again.
      await choose();
      await summary.waitFor();
      await page.getByRole('button', { name: '确认导入' }).click();
      await page.getByRole('status').filter({ hasText: '旧记忆已导入' }).waitFor();
      await summary.waitFor({ state: 'detached' });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    const stored = await server.invoke('load_snapshot');
    for (const id of ['entity-old-mail', 'entity-old-phone', 'entity-old-bank']) {
      assert.ok(stored.entities.some((e) => e.id === id), id);
    }
    assert.equal(stored.events.filter((e) => e.id === 'event-old-renewal').length, 1);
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

/** An export file of the old program: three entities, two relations and one event. */
function oldExportFile() {
  const at = '2025-03-01T08:00:00Z';
  const entity = (id, name, category) => ({
    id, name, templateId: null, category, status: 'ACTIVE', privacy: 'PRIVATE', tags: [], fields: [], createdAt: at, updatedAt: at,
  });
  const relation = (id, sourceId, type, targetId) => ({ id, sourceId, type, targetId, note: null, privacy: 'PRIVATE', createdAt: at });
  return {
    format: 'tovik-varnel',
    version: 1,
    snapshot: {
      revision: 7,
      entities: [
        entity('entity-old-mail', '旧邮箱', 'Email'),
        entity('entity-old-phone', '旧号码', 'Phone / SIM'),
        entity('entity-old-bank', '旧银行', 'Bank Account'),
      ],
      relations: [
        relation('relation-old-1', 'entity-old-bank', 'REGISTERED_WITH', 'entity-old-mail'),
        relation('relation-old-2', 'entity-old-mail', 'RECOVERS_WITH', 'entity-old-phone'),
      ],
      events: [
        { id: 'event-old-renewal', entityId: 'entity-old-phone', type: 'RENEWAL', dueAt: '2026-09-01', recurrence: null, policy: 'MANUAL', status: 'UPCOMING', note: null },
      ],
    },
  };
}
