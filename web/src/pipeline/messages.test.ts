import { expect, test } from 'vitest';
import { buildContext } from './context';
import { retryMessage, systemMessage, userMessage, RETRY_INSTRUCTION } from './messages';
import { entity, event, relation, snapshot } from './test-records';

test('the system message is the instructions, the time line and the schema line', () => {
  const message = systemMessage('你是整理器', '2026-05-01T08:00:00.000Z', { type: 'object' });
  expect(message).toEqual({
    role: 'system',
    content: '你是整理器\nCurrent time: 2026-05-01T08:00:00.000Z\nJSON Schema: {"type":"object"}',
  });
});

test('the user message is compact JSON with non-ASCII text as it is', () => {
  const snap = snapshot([entity('old', 'Old SIM', 'SIM')], [relation('r', 'old', 'USES', 'old')], [event('v', 'old', 'REVIEW')]);
  expect(userMessage('Old SIM 月费', buildContext('Old SIM 月费', snap)).content).toBe(
    '{"input":"Old SIM 月费","existingEntities":[{"id":"old","name":"Old SIM","type":"Phone / SIM","status":"ACTIVE"}]}',
  );
  expect(userMessage('删除 Old SIM', buildContext('删除 Old SIM', snap)).content).toBe(
    '{"input":"删除 Old SIM","existingEntities":[{"id":"old","name":"Old SIM","type":"Phone / SIM","status":"ACTIVE","fieldKeys":[]}],' +
      '"existingRelations":[{"id":"r","from":"old","to":"old","type":"USES"}],' +
      '"existingEvents":[{"id":"v","entityRef":"old","type":"REVIEW","dueAt":""}]}',
  );
});

test('the retry message cuts both texts, never inside a surrogate pair', () => {
  const issue = 'x'.repeat(1499) + '😀' + 'tail';
  const previous = 'p'.repeat(10001);
  const body = JSON.parse(retryMessage(issue, previous).content);
  expect(Object.keys(body)).toEqual(['validationIssue', 'previousProposal', 'instruction']);
  expect(body.validationIssue).toBe('x'.repeat(1499));
  expect(body.previousProposal).toBe('p'.repeat(10000));
  expect(body.instruction).toBe(RETRY_INSTRUCTION);
});
