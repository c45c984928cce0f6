import { describe, expect, it } from 'vitest';
import {
  configToSave,
  conflictQuestion,
  importSummary,
  modelFormFor,
  pollTurn,
  safeLink,
  syncFormFrom,
} from './settings-model';

const status = { configured: true, kind: 'server', url: 'https://sync.test/api/sync', username: '', automatic: true, lastSync: null, conflicts: [] };

describe('sync panel', () => {
  it('starts a server form from the origin without /api/sync', () => {
    expect(syncFormFrom(status)).toMatchObject({ kind: 'server', serverUrl: 'https://sync.test', automatic: true, password: '' });
    expect(syncFormFrom({ ...status, kind: 'webdav', url: 'https://dav.test/a.json', username: 'me' })).toMatchObject({
      kind: 'webdav',
      serverUrl: '',
      webdavUrl: 'https://dav.test/a.json',
      username: 'me',
    });
  });

  it.each([
    [0, 600000, false, true, 'poll'],
    [600000, 600000, false, true, 'expire'],
    [0, 600000, true, true, 'skip'],
    [700000, 600000, false, false, 'skip'],
  ])('a poll turn at %i with deadline %i (busy %s, pending %s) does %s', (now, deadline, busy, pending, turn) => {
    expect(pollTurn(now, deadline, busy, pending)).toBe(turn);
  });

  it('asks before resolving conflicts', () => {
    expect(conflictQuestion('local')).toBe('冲突条目保留本机版本？两份原始库会保留为加密备份。');
    expect(conflictQuestion('remote')).toBe('冲突条目使用远端版本？两份原始库会保留为加密备份。');
  });

  it.each([
    ['https://sync.test/device?code=1', 'https://sync.test/device?code=1'],
    ['http://192.0.2.1:8080/', 'http://192.0.2.1:8080/'],
    ['javascript:alert(1)', null],
    ['data:text/html,hi', null],
    ['not a url', null],
  ])('link %s becomes %j', (text, link) => {
    expect(safeLink(text)).toBe(link);
  });
});

describe('model panel', () => {
  it('a kind button replaces the form', () => {
    expect(modelFormFor('ollama')).toEqual({ kind: 'ollama', baseUrl: 'http://localhost:11434', model: 'qwen3.5:4b-q4_K_M', apiKey: '', responseFormat: 'json_object' });
    expect(modelFormFor('openai-compatible')).toMatchObject({ kind: 'openai-compatible', model: '', apiKey: '', responseFormat: 'json_object' });
  });

  it('sends a key only for OpenAI-compatible settings and json_object for local ones', () => {
    const form = { kind: 'ollama', baseUrl: 'http://localhost:11434', model: 'm', apiKey: 'leftover', responseFormat: 'prompt' };
    expect(configToSave(form)).toMatchObject({ apiKey: '', responseFormat: 'prompt' });
    expect(configToSave({ ...form, kind: 'openai-compatible' })).toMatchObject({ apiKey: 'leftover' });
    expect(configToSave({ ...form, kind: 'local', responseFormat: 'json_schema' })).toMatchObject({ responseFormat: 'json_object' });
  });
});

describe('import preview', () => {
  it('reads the three counts', () => {
    expect(importSummary({ entityCount: 3, relationCount: 2, eventCount: 1, duplicateEntityCount: 3 })).toBe('3 个实体 · 2 条关系 · 1 个事件');
  });
});
