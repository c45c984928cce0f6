import { describe, expect, test } from 'vitest';
import { chooseProvider, CLOUD_CREDENTIAL, CLOUD_FAILED, GAVE_UP, type Invoke } from './provider';
import { REPLY_NOT_JSON } from './clean';
import { proposalSchema, questionSchema } from './schema';
import { RETRY_INSTRUCTION } from './messages';
import { entity, snapshot } from './test-records';
import type { AiConfig } from './types';

const CONFIG: AiConfig = { kind: 'ollama', baseUrl: 'http://localhost:11434', model: 'm', apiKey: '', responseFormat: 'json_object' };
const TEXT = 'Acme SIM 是备用号码';
const NOW = '2026-05-01T08:00:00.000Z';
const SNAP = snapshot([entity('old', 'Old SIM', 'SIM')]);
const GOOD =
  '{"entitiesToCreate":[{"ref":"sim","name":"Acme SIM","type":"Phone / SIM","status":"ACTIVE","attributes":{},"notes":""}],' +
  '"entitiesToUpdate":[],"relationsToCreate":[],"eventsToCreate":[],"uncertainty":[]}';

interface Sent {
  command: string;
  args: Record<string, unknown>;
}

/** A command call that answers each call with the next reply (a text, or an Error to reject with). */
function fakeInvoke(replies: unknown[]): { invoke: Invoke; sent: Sent[] } {
  const sent: Sent[] = [];
  const invoke: Invoke = async (command, args = {}) => {
    sent.push({ command, args });
    const reply = replies.shift();
    if (reply instanceof Error) throw reply;
    return reply;
  };
  return { invoke, sent };
}

type Request = { config: AiConfig; schema: unknown; messages: { role: string; content: string }[] };
const requestOf = (sent: Sent): Request => sent.args.request as Request;

describe('parseCapture', () => {
  test('a good first reply is the result after one call', async () => {
    const { invoke, sent } = fakeInvoke([GOOD]);
    const result = await chooseProvider(CONFIG, invoke).parseCapture(TEXT, { snapshot: SNAP, now: NOW });
    expect(result.entitiesToCreate[0]).toMatchObject({ ref: 'sim', evidence: TEXT });
    expect(sent).toHaveLength(1);
    const request = requestOf(sent[0]!);
    expect(sent[0]!.command).toBe('ai_chat');
    expect(request.config).toEqual(CONFIG);
    expect(request.schema).toEqual(proposalSchema(false));
    expect(request.messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(request.messages[0]!.content).toContain(`\nCurrent time: ${NOW}\nJSON Schema: ${JSON.stringify(proposalSchema(false))}`);
  });

  test('a failed first reply leads to one retry that states the problem', async () => {
    const { invoke, sent } = fakeInvoke(['not json', '```json\n' + GOOD + '\n```']);
    const result = await chooseProvider(CONFIG, invoke).parseCapture(TEXT, { snapshot: SNAP, now: NOW });
    expect(result.entitiesToCreate).toHaveLength(1);
    expect(sent).toHaveLength(2);
    const [first, second] = sent.map(requestOf);
    expect(second!.messages.slice(0, 2)).toEqual(first!.messages);
    expect(JSON.parse(second!.messages[2]!.content)).toEqual({
      validationIssue: REPLY_NOT_JSON,
      previousProposal: 'not json',
      instruction: RETRY_INSTRUCTION,
    });
  });

  test('two failed replies give up with the fixed message', async () => {
    const { invoke, sent } = fakeInvoke(['not json', '[]']);
    await expect(chooseProvider(CONFIG, invoke).parseCapture(TEXT, { snapshot: SNAP, now: NOW })).rejects.toThrow(GAVE_UP);
    expect(sent).toHaveLength(2);
  });

  test('a transport failure ends the call unchanged and is not retried', async () => {
    const { invoke, sent } = fakeInvoke([new Error('模型请求超时')]);
    await expect(chooseProvider(CONFIG, invoke).parseCapture(TEXT, { snapshot: SNAP, now: NOW })).rejects.toThrow('模型请求超时');
    expect(sent).toHaveLength(1);
  });

  test('a transport failure on the retry passes unchanged too', async () => {
    const { invoke } = fakeInvoke(['{}', new Error('网页服务返回 403')]);
    await expect(chooseProvider(CONFIG, invoke).parseCapture(TEXT, { snapshot: SNAP, now: NOW })).rejects.toThrow('网页服务返回 403');
  });

  test('delete intent sends the schema with deletion lists', async () => {
    const { invoke, sent } = fakeInvoke(['x', 'x']);
    await expect(chooseProvider(CONFIG, invoke).parseCapture('删除 Old SIM', { snapshot: SNAP, now: NOW })).rejects.toThrow(GAVE_UP);
    expect(requestOf(sent[0]!).schema).toEqual(proposalSchema(true));
  });
});

test('settings of kind "local" send "json_object" in every request and health check', async () => {
  const local = { ...CONFIG, kind: 'local', responseFormat: 'json_schema' };
  const { invoke, sent } = fakeInvoke([true, GOOD, '{"search":"","region":""}']);
  const provider = chooseProvider(local, invoke);
  expect(await provider.healthCheck()).toBe(true);
  await provider.parseCapture(TEXT, { snapshot: SNAP, now: NOW });
  await provider.parseQuery('东西');
  expect(sent[0]).toEqual({ command: 'ai_health', args: { config: { ...local, responseFormat: 'json_object' } } });
  expect(requestOf(sent[1]!).config.responseFormat).toBe('json_object');
  expect(requestOf(sent[2]!).config.responseFormat).toBe('json_object');
  expect(local.responseFormat).toBe('json_schema');
});

describe('parseQuery', () => {
  test('a question becomes a search', async () => {
    const { invoke, sent } = fakeInvoke(['<think>日本</think>{"search":"","region":"JP"}']);
    expect(await chooseProvider(CONFIG, invoke).parseQuery('我有哪些日本的东西？')).toEqual({ search: '', region: 'JP' });
    const request = requestOf(sent[0]!);
    expect(request.schema).toEqual(questionSchema());
    expect(request.messages[0]!.content.endsWith(` Schema: ${JSON.stringify(questionSchema())}`)).toBe(true);
    expect(request.messages[1]).toEqual({ role: 'user', content: '我有哪些日本的东西？' });
  });

  test.each([
    ['{"search":"","region":"JP","extra":1}'],
    ['{"search":""}'],
    ['{"search":"","region":"FR"}'],
    [`{"search":"${'a'.repeat(501)}","region":""}`],
  ])('refuses %s with the list of problems', async (reply) => {
    const { invoke } = fakeInvoke([reply]);
    const error = await chooseProvider(CONFIG, invoke).parseQuery('q').catch((e: Error) => e);
    expect(error).toBeInstanceOf(Error);
    expect(Array.isArray(JSON.parse((error as Error).message))).toBe(true);
  });
});

test('health is true only for a true answer', async () => {
  const { invoke } = fakeInvoke([false]);
  expect(await chooseProvider(CONFIG, invoke).healthCheck()).toBe(false);
});

describe('the hosted service of other hosts', () => {
  const cloud = { ...CONFIG, kind: 'cloud' };
  test('captures and questions fail after the unsupported command', async () => {
    const { invoke, sent } = fakeInvoke([new Error('当前入口不支持此操作'), new Error('当前入口不支持此操作')]);
    const provider = chooseProvider(cloud, invoke);
    await expect(provider.parseCapture(TEXT, { snapshot: SNAP, now: NOW })).rejects.toThrow(CLOUD_FAILED);
    await expect(provider.parseQuery('q')).rejects.toThrow(CLOUD_FAILED);
    expect(sent.map((s) => s.command)).toEqual(['cloud_request', 'cloud_request']);
  });

  test.each([['密码是 hunter2'], ['token: abc'], ['卡号 4111 1111 1111 1111'], ['ghp_abcdef'], ['-----BEGIN PRIVATE KEY-----']])(
    '%j is refused before anything is sent',
    async (text) => {
      const { invoke, sent } = fakeInvoke([]);
      await expect(chooseProvider(cloud, invoke).parseCapture(text, { snapshot: SNAP, now: NOW })).rejects.toThrow(CLOUD_CREDENTIAL);
      expect(sent).toHaveLength(0);
    },
  );

  test('a last-four card number is no credential', async () => {
    const { invoke } = fakeInvoke([new Error('x')]);
    await expect(chooseProvider(cloud, invoke).parseCapture('尾号 1234 的卡，订单 20260501123456', { snapshot: SNAP, now: NOW })).rejects.toThrow(CLOUD_FAILED);
  });

  test('its health check fails with the server message', async () => {
    const { invoke } = fakeInvoke([new Error('当前入口不支持此操作')]);
    await expect(chooseProvider(cloud, invoke).healthCheck()).rejects.toThrow('当前入口不支持此操作');
  });
});
