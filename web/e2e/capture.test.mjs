// End-to-end runs of the capture road: the built page in Debian's Chromium,
// the program itself, and the stand-in model server of model-server.mjs whose
// replies each test scripts. Run after building the program (which also
// builds dist/):
//   CORVANTA_E2E_SERVER=../build/x/corvanta node --test e2e/capture.test.mjs
// Skipped when Chromium or dist/ is missing, or when no program is named
// (the model server is reached through the program's "ai_chat").

import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { MODEL, startModelServer } from './model-server.mjs';
import { startServer } from './servers.mjs';

const CHROMIUM = process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium';
const DIST_PAGE = fileURLToPath(new URL('../dist/index.html', import.meta.url));
const skip = !existsSync(CHROMIUM)
  ? `no browser at ${CHROMIUM}`
  : !existsSync(DIST_PAGE)
    ? 'dist/ not built'
    : !process.env.CORVANTA_E2E_SERVER
      ? 'CORVANTA_E2E_SERVER names no program'
      : false;

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

const RETRY_INSTRUCTION = '重新生成完整提案。每个关系/事件端点必须对应这次创建的 ref 或已有 id。未知身份放 uncertainty。';
const GAVE_UP = '模型提案仍不完整或引用无效，原文已保留，请重试或补充描述';
const KEPT = '原文已保留在待确认区。';

/** A proposal reply with the five lists always present. */
function reply(parts) {
  return JSON.stringify({
    entitiesToCreate: [],
    entitiesToUpdate: [],
    relationsToCreate: [],
    eventsToCreate: [],
    uncertainty: [],
    ...parts,
  });
}

describe('the capture road in a browser', { skip }, () => {
  let browser;
  let server;
  let model;
  /** Console errors, page errors and policy violations of the current test. */
  let problems = [];
  /** Every command the pages sent in the current test, in order. */
  let sent = [];
  const sentNamed = (name) => sent.filter((c) => c.command === name);
  const pages = [];

  before(async () => {
    model = await startModelServer();
    server = await startServer(model.replies);
    await server.invoke('initialize_vault', { password: 'correct horse battery' });
    await server.invoke('save_ai_config', {
      config: { kind: 'ollama', baseUrl: model.url, model: MODEL, apiKey: '', responseFormat: 'json_object' },
    });
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await model?.close();
  });

  beforeEach(() => {
    problems = [];
    sent = [];
    model.replies.length = 0;
    model.requests.length = 0;
  });

  afterEach(async () => {
    for (const page of pages.splice(0)) await page.context().close();
    assert.deepEqual(problems, [], 'the page logged errors or policy violations');
    assert.deepEqual(model.replies, [], 'every scripted model reply was used');
  });

  async function openPage() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'zh-CN' });
    const page = await context.newPage();
    pages.push(page);
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (event) => {
        console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/invoke') sent.push(JSON.parse(request.postData() ?? '{}'));
    });
    await page.goto(`${server.url}/#access=${server.token}`);
    await page.getByRole('heading', { name: '随手记' }).waitFor();
    await page.waitForFunction(() => document.querySelector('.samples .chip')?.disabled === false);
    await page.waitForLoadState('networkidle');
    return page;
  }

  /** Types a capture on Home and presses "整理预览". */
  async function organise(page, text) {
    await page.getByLabel('告诉栈羽一件事').fill(text);
    await page.getByRole('button', { name: '整理预览' }).click();
  }

  const errorLine = (page) => page.locator('.error-line');
  const panel = (page) => page.getByRole('region', { name: '记忆提案' });
  const diff = (page) => page.getByRole('region', { name: '记忆变更预览' });

  /** Adds records straight to the vault; answers the stored snapshot. */
  async function seed({ entities = [], relations = [], events = [] }) {
    const snapshot = await server.invoke('load_snapshot');
    snapshot.entities.push(...entities);
    snapshot.relations.push(...relations);
    snapshot.events.push(...events);
    return server.invoke('save_snapshot', { snapshot });
  }
  const at = '2026-01-05T08:00:00.000Z';
  const entity = (name, category, fields = []) => {
    const id = `entity-${randomUUID()}`;
    return {
      id, name, templateId: null, category, status: 'ACTIVE', privacy: 'PRIVATE', tags: [], createdAt: at, updatedAt: at,
      fields: fields.map(([key, value]) => ({
        id: `field-${randomUUID()}`, entityId: id, key, value, valueType: typeof value === 'number' ? 'number' : 'text',
        privacy: 'PRIVATE', searchable: true,
      })),
    };
  };

  it('capture, organise, review, edit, confirm, detail, undo', async () => {
    const page = await openPage();
    const text = 'Saily 是我唯一一个美国 +1 号码，一个月六块多，主要备用和收藏，目前先保留。';
    model.replies.push(
      // Wrapped as many local models answer: a thinking block and a fence.
      '<think>号码，美国</think>\n```JSON\n' +
        reply({
          entitiesToCreate: [{
            ref: 'sim', name: 'Saily', type: 'Phone / SIM', status: 'ACTIVE',
            attributes: { region: 'US', monthly_cost: 6, monthly_cost_approximate: true, currency: 'CNY', roles: ['备用', '收藏'], decision: 'Keep' },
            notes: '一个月六块多', evidence: '模型自己写的依据',
          }],
        }) +
        '\n```',
    );
    await page.getByRole('button', { name: '一个号码' }).click();
    assert.equal(await page.getByLabel('告诉栈羽一件事').inputValue(), text);
    await page.getByRole('button', { name: '整理预览' }).click();
    await panel(page).waitFor();

    // One model call: the base instructions (no record in the vault yet), the
    // time line, the schema, and the user message object.
    assert.equal(model.requests.length, 1);
    const [system, user] = model.requests[0].messages;
    assert.equal(model.requests[0].model, MODEL);
    assert.equal(system.role, 'system');
    assert.match(system.content, /^你是 Varnel 的记忆整理器。把用户原话转换为一个 JSON 提案/);
    assert.match(system.content, /\nCurrent time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\nJSON Schema: \{/);
    assert.equal(system.content.includes('更新已有对象时保留原名'), false);
    assert.deepEqual(user, { role: 'user', content: JSON.stringify({ input: text, existingEntities: [] }) });

    // Staged: evidence is the capture text, whatever the model wrote.
    const staged = sentNamed('stage_proposal').at(-1).args;
    assert.equal(staged.provider, MODEL);
    assert.equal(staged.content.entitiesToCreate[0].evidence, text);
    assert.deepEqual(sentNamed('begin_text_capture')[0].args, { text, inputType: 'text' });

    await panel(page).locator('blockquote').filter({ hasText: text }).waitFor();
    const card = diff(page).locator('.diff-card');
    assert.equal(await card.count(), 1);
    assert.equal(await card.locator('.diff-kind').innerText(), '＋ 新增记忆');
    await card.getByText('月费').waitFor();
    assert.equal(await panel(page).locator('.review-count').innerText(), '1 项变更');

    // Edit: a bad number blocks both buttons until corrected.
    await panel(page).getByText('修改提案').click();
    const cost = panel(page).getByLabel('Saily monthly_cost', { exact: true });
    await cost.fill('abc');
    await panel(page).getByRole('alert').filter({ hasText: '数字属性需要有效数字' }).waitFor();
    assert.equal(await panel(page).getByRole('button', { name: '确认保存' }).isDisabled(), true);
    assert.equal(await panel(page).getByRole('button', { name: '稍后确认' }).isDisabled(), true);
    await cost.fill('7');
    await panel(page).getByRole('alert').filter({ hasText: '数字属性需要有效数字' }).waitFor({ state: 'detached' });
    await panel(page).getByRole('textbox', { name: '名称' }).fill('Saily 美国号码');

    await panel(page).getByRole('button', { name: '确认保存' }).click();
    await page.getByRole('heading', { name: 'Saily 美国号码' }).waitFor();
    await page.getByText('当时你说的是').waitFor();
    await page.locator('blockquote').filter({ hasText: text }).waitFor();
    const confirmed = sentNamed('confirm_proposal').at(-1).args.content;
    assert.equal(confirmed.entitiesToCreate[0].attributes.monthly_cost, 7);
    assert.equal(confirmed.entitiesToCreate[0].name, 'Saily 美国号码');
    let snapshot = await server.invoke('load_snapshot');
    const saily = snapshot.entities.find((e) => e.name === 'Saily 美国号码');
    assert.ok(saily);
    assert.equal(saily.category, 'Phone / SIM');
    assert.deepEqual(
      Object.fromEntries(saily.fields.map((f) => [f.key, f.value])),
      { region: 'US', monthly_cost: 7, monthly_cost_approximate: true, currency: 'CNY', roles: ['备用', '收藏'], decision: 'Keep', notes: '一个月六块多' },
    );
    assert.equal(snapshot.captures.find((c) => c.rawText === text).status, 'CONFIRMED');

    // Undo: the record goes, the same proposal is under review again.
    await page.getByRole('button', { name: '撤销这次变更' }).click();
    await page.getByRole('status').filter({ hasText: '已撤销，提案已回到待确认' }).waitFor();
    await panel(page).waitFor();
    snapshot = await server.invoke('load_snapshot');
    assert.equal(snapshot.entities.some((e) => e.id === saily.id), false);
    const record = snapshot.proposals.find((p) => p.id === sentNamed('undo_proposal')[0].args.proposalId);
    assert.equal(record.status, 'PENDING');

    // Confirming again keeps the record for the later runs.
    await panel(page).getByRole('button', { name: '确认保存' }).click();
    await page.getByRole('heading', { name: /^Saily/ }).waitFor();
    assert.equal((await server.invoke('load_snapshot')).entities.filter((e) => e.name.startsWith('Saily')).length, 1);
  });

  it('an invalid reply twice: the retry carries the first reply and the capture stays pending', async () => {
    const page = await openPage();
    const text = '我刚注册了一个日本网站，用日本 Google 大号登录。';
    const first = '<think>先想想</think>这不是 JSON';
    model.replies.push(first, '[]');
    await organise(page, text);
    await errorLine(page).filter({ hasText: KEPT }).waitFor();
    assert.equal(await errorLine(page).locator('span').innerText(), `${GAVE_UP} ${KEPT}`);

    assert.equal(model.requests.length, 2);
    const [one, two] = model.requests.map((r) => r.messages);
    assert.equal(one.length, 2);
    assert.equal(two.length, 3);
    assert.deepEqual(two.slice(0, 2), one, 'the retry repeats the first two messages');
    assert.deepEqual(two[2], {
      role: 'user',
      content: JSON.stringify({
        validationIssue: '模型没有返回有效提案。原文已保留，可以重试。',
        previousProposal: first,
        instruction: RETRY_INSTRUCTION,
      }),
    });
    assert.equal(sentNamed('stage_proposal').length, 0);

    // The capture waits in the Inbox with its organise button.
    await page.getByRole('heading', { name: '待确认' }).waitFor();
    const card = page.locator('.inbox-card').filter({ hasText: text });
    await card.getByText('待整理').waitFor();
    await card.getByRole('button', { name: '开始整理' }).waitFor();
    const capture = (await server.invoke('load_snapshot')).captures.find((c) => c.rawText === text);
    assert.equal(capture.status, 'PENDING');
    await card.getByRole('button', { name: '移出待确认' }).click();
    await page.getByRole('status').filter({ hasText: '已移出待确认' }).waitFor();
  });

  it('an HTTP 500 from the model ends the organise at once with the server message', async () => {
    const page = await openPage();
    const text = 'SuperGrok 已经付到 2026 年 12 月，以后不续。';
    model.replies.push({ status: 500, body: 'model crashed' });
    await organise(page, text);
    await errorLine(page).filter({ hasText: KEPT }).waitFor();
    assert.equal(
      await errorLine(page).locator('span').innerText(),
      `模型返回 HTTP 500；请检查地址、模型名称和兼容格式 ${KEPT}`,
    );
    assert.equal(model.requests.length, 1, 'a transport failure is not retried');
    assert.equal(sentNamed('stage_proposal').length, 0);
    const capture = (await server.invoke('load_snapshot')).captures.find((c) => c.rawText === text);
    assert.equal(capture.status, 'PENDING');
    await server.invoke('dismiss_capture', { captureId: capture.id });
  });

  it('a deletion shows its relation and event as automatic removals and removes them all', async () => {
    const mail = entity('Mail Account', 'Account');
    const old = entity('Old SIM', 'SIM', [['region', 'JP']]);
    const relation = {
      id: `relation-${randomUUID()}`, sourceId: mail.id, type: 'RECOVERS_WITH', targetId: old.id, note: null, privacy: 'PRIVATE', createdAt: at,
    };
    const event = {
      id: `event-${randomUUID()}`, entityId: old.id, type: 'REVIEW', dueAt: '2027-03', duePrecision: 'month', recurrence: null,
      policy: 'MANUAL', status: 'UPCOMING', note: null,
    };
    await seed({ entities: [mail, old], relations: [relation], events: [event] });

    const page = await openPage();
    const text = '从记忆库删除 Old SIM。';
    model.replies.push(reply({ entitiesToDelete: [{ id: old.id }], relationsToDelete: [], eventsToDelete: [] }));
    await organise(page, text);
    await panel(page).waitFor();

    // Delete intent: the deletion instructions, the record's field keys, its
    // relation and event go to the model.
    const [system, user] = model.requests[0].messages;
    assert.match(system.content, /^你是 Varnel 的记忆整理器，只返回完整 JSON 提案。/);
    assert.match(system.content, /\n完整增删示例：/);
    const sentContext = JSON.parse(user.content);
    assert.deepEqual(sentContext.existingEntities.find((e) => e.id === old.id), {
      id: old.id, name: 'Old SIM', type: 'Phone / SIM', status: 'ACTIVE', fieldKeys: ['region'],
    });

    const cards = diff(page).locator('.diff-card');
    assert.equal(await diff(page).locator('.diff-removed').innerText(), '－ 3 删除');
    assert.equal(await cards.count(), 3);
    const record = cards.filter({ hasText: '记忆' }).filter({ hasText: 'Old SIM' }).first();
    assert.equal(await record.getAttribute('data-deletion'), 'true');
    await record.getByRole('button', { name: '取消Old SIM的－ 删除变更' }).waitFor();
    const automatic = cards.filter({ hasText: '随记忆删除' });
    assert.equal(await automatic.count(), 2);
    assert.equal(await automatic.getByRole('button').count(), 0);
    await automatic.filter({ hasText: `${mail.name} → Old SIM` }).getByText('找回方式').waitFor();
    await automatic.filter({ hasText: '生命周期' }).getByText('复查').waitFor();
    assert.equal(await panel(page).locator('.review-count').innerText(), '3 项变更');

    // Cancelling the record removal takes its automatic removals with it.
    await record.getByRole('button', { name: '取消Old SIM的－ 删除变更' }).click();
    await diff(page).getByText('没有变更').waitFor();
    assert.equal(await panel(page).locator('.review-count').innerText(), '0 项变更');
    assert.equal(await panel(page).getByRole('button', { name: '确认保存' }).isDisabled(), true);
    assert.equal(await panel(page).getByRole('button', { name: '稍后确认' }).isDisabled(), true);
    // Leaving the panel drops the edit; the review opens afresh from the list.
    await page.getByRole('navigation', { name: '主导航' }).getByRole('button', { name: /^待确认/ }).click();
    await page.locator('.inbox-card').filter({ hasText: text }).getByRole('button', { name: '检查并确认' }).click();
    await panel(page).locator('.review-count').filter({ hasText: '3 项变更' }).waitFor();

    // The record at the other end of the removed relation was touched, so
    // the confirm opens its detail, now without the relation.
    await panel(page).getByRole('button', { name: '确认保存' }).click();
    await page.getByRole('heading', { name: mail.name }).waitFor();
    await page.getByText('暂无关联').waitFor();
    const after = await server.invoke('load_snapshot');
    assert.equal(after.entities.some((e) => e.id === old.id), false);
    assert.equal(after.relations.some((r) => r.id === relation.id), false);
    assert.equal(after.events.some((e) => e.id === event.id), false);
    assert.ok(after.entities.some((e) => e.id === mail.id), 'the other end stays');
  });

  it('retiring is not deleting: the refused removal is retried and the update is offered', async () => {
    const backup = entity('Backup SIM', 'Phone / SIM');
    await seed({ entities: [backup] });
    const page = await openPage();
    const text = 'Backup SIM 不用了，停用它。';
    const removal = reply({ entitiesToDelete: [{ id: backup.id }] });
    model.replies.push(
      removal,
      reply({ entitiesToUpdate: [{ id: backup.id, name: 'Backup SIM', type: 'Phone / SIM', status: 'INACTIVE', attributes: {}, notes: '' }] }),
    );
    await organise(page, text);
    await panel(page).waitFor();

    // Retire wording with a matching record: the deletion instructions with
    // the retire example, and a schema that offers no way to delete.
    const [system] = model.requests[0].messages;
    assert.match(system.content, /^你是 Varnel 的记忆整理器，只返回完整 JSON 提案。/);
    assert.match(system.content, /\n完整停用并新增示例：/);
    const schema = JSON.parse(system.content.slice(system.content.indexOf('JSON Schema: ') + 'JSON Schema: '.length));
    assert.equal('entitiesToDelete' in schema.properties, false);

    assert.equal(model.requests.length, 2);
    assert.deepEqual(JSON.parse(model.requests[1].messages[2].content), {
      validationIssue: '停用不等于删除；删除记忆需要原文明说',
      previousProposal: removal,
      instruction: RETRY_INSTRUCTION,
    });

    const card = diff(page).locator('.diff-card');
    assert.equal(await card.count(), 1);
    assert.equal(await card.locator('.diff-kind').innerText(), '修改记忆');
    await card.getByText('使用中').waitFor();
    await card.getByText('已停用').waitFor();
    const staged = sentNamed('stage_proposal').at(-1).args.content;
    assert.deepEqual(staged.entitiesToDelete ?? [], []);
    assert.equal(staged.entitiesToUpdate[0].expectedUpdatedAt, at);

    await panel(page).getByRole('button', { name: '确认保存' }).click();
    await page.getByRole('heading', { name: 'Backup SIM' }).waitFor();
    const stored = (await server.invoke('load_snapshot')).entities.find((e) => e.id === backup.id);
    assert.equal(stored.status, 'INACTIVE');
  });

  it('a question turned into a search by the model', async () => {
    await seed({ entities: [entity('Rakuten Mobile', 'SIM', [['region', '日本']]), entity('HK Broadband', 'Service', [['region', 'HK']])] });
    const page = await openPage();
    await page.getByRole('button', { name: '记忆', exact: true }).click();
    await page.getByRole('heading', { name: '你的记忆' }).waitFor();
    const question = '  我有哪些日本的东西？ ';
    model.replies.push('```json\n{"search":"","region":"JP"}\n```');
    await page.getByLabel('搜索记忆').fill(question);
    await page.getByRole('button', { name: '理解问题' }).click();
    await page.getByText('筛选：全部名称 · 地区 JP').waitFor();
    await page.getByRole('button', { name: /Rakuten Mobile/ }).waitFor();
    assert.equal(await page.getByRole('button', { name: /HK Broadband/ }).count(), 0);

    assert.equal(model.requests.length, 1);
    const [system, user] = model.requests[0].messages;
    assert.deepEqual(user, { role: 'user', content: '我有哪些日本的东西？' });
    assert.match(system.content, /^把问题翻译成资产名称和地区条件/);
    const schema = JSON.parse(system.content.slice(system.content.indexOf(' Schema: ') + ' Schema: '.length));
    assert.equal(schema.$schema, 'https://json-schema.org/draft/2020-12/schema');
    assert.deepEqual(schema.required, ['search', 'region']);

    // Typing drops the interpretation at once; an answer with a third member fails.
    await page.getByLabel('搜索记忆').fill('Broadband');
    await page.getByText('筛选：').waitFor({ state: 'detached' });
    await page.getByText('1 条记忆').waitFor();
    await page.getByRole('button', { name: /HK Broadband/ }).waitFor();
    model.replies.push('{"search":"","region":"JP","answer":"两条"}');
    await page.getByRole('button', { name: '理解问题' }).click();
    await errorLine(page).waitFor();
    assert.match(await errorLine(page).locator('span').innerText(), /answer/);
    assert.equal(await page.getByText('筛选：').count(), 0);
  });
});
