import { describe, expect, test } from 'vitest';
import { chooseInstructions } from './instructions';
import {
  BASE_INSTRUCTION_LINES,
  BASE_INSTRUCTIONS,
  DELETION_INSTRUCTION_LINES,
  DELETION_INSTRUCTIONS,
  EXAMPLE_DOMAIN,
  EXAMPLE_HOME_EMAIL,
  EXAMPLE_MAIN_EMAIL,
  FIELD_BLOCK,
  REMINDER_BLOCK,
  RETIRE_BLOCK,
  UNLINK_BLOCK,
  UPDATE_LINE,
  WHOLE_RECORD_BLOCK,
} from './instruction-texts';

describe('choice of instructions', () => {
  test.each([
    ['Acme SIM 是我的备用号码', 0, BASE_INSTRUCTIONS],
    ['Acme SIM 月费改成 12 元', 1, BASE_INSTRUCTIONS + '\n' + UPDATE_LINE],
    ['删除 Old SIM 但不要删除 New SIM', 1, BASE_INSTRUCTIONS + '\n' + UPDATE_LINE],
    ['放弃 Old SIM', 0, BASE_INSTRUCTIONS],
    ['放弃 Old SIM', 1, DELETION_INSTRUCTIONS + RETIRE_BLOCK],
    ['删除 Old SIM', 0, DELETION_INSTRUCTIONS + WHOLE_RECORD_BLOCK],
    ['删除 Old SIM 的月费属性', 1, DELETION_INSTRUCTIONS + FIELD_BLOCK],
    ['取消 Old SIM 的复查提醒', 1, DELETION_INSTRUCTIONS + REMINDER_BLOCK],
    ['解除账号与 Old SIM 的找回关联', 1, DELETION_INSTRUCTIONS + UNLINK_BLOCK],
    ['删除 Old SIM 的备注和提醒，解绑关系', 1, DELETION_INSTRUCTIONS + FIELD_BLOCK + REMINDER_BLOCK + UNLINK_BLOCK],
    ['放弃 Old SIM 并删除它', 1, DELETION_INSTRUCTIONS + WHOLE_RECORD_BLOCK],
  ])('%j with %i context records', (text, count, expected) => {
    expect(chooseInstructions(text, count)).toBe(expected);
  });
});

describe('instruction texts', () => {
  test('have their line counts and no line feed at the end', () => {
    expect(BASE_INSTRUCTION_LINES).toHaveLength(19);
    expect(DELETION_INSTRUCTION_LINES).toHaveLength(8);
    expect(BASE_INSTRUCTIONS.split('\n')).toHaveLength(19);
    expect(DELETION_INSTRUCTIONS.endsWith('\n')).toBe(false);
    for (const block of [FIELD_BLOCK, REMINDER_BLOCK, UNLINK_BLOCK, WHOLE_RECORD_BLOCK, RETIRE_BLOCK]) {
      expect(block.startsWith('\n')).toBe(true);
    }
  });

  test('every example proposal is one line of compact JSON', () => {
    const examples = [11, 13, 15, 17].map((i) => BASE_INSTRUCTION_LINES[i] ?? '');
    examples.push(WHOLE_RECORD_BLOCK.split('\n')[2] ?? '', RETIRE_BLOCK.split('\n')[2] ?? '');
    for (const line of examples) expect(JSON.stringify(JSON.parse(line))).toBe(line);
  });

  test('the examples use reserved names', () => {
    const [line13, line14] = [BASE_INSTRUCTION_LINES[12] ?? '', JSON.parse(BASE_INSTRUCTION_LINES[13] ?? '')];
    expect(line13).toBe(`另一个例子，原文“我有四个 DNSBox 账号，主号是 ${EXAMPLE_MAIN_EMAIL}，${EXAMPLE_DOMAIN} 在主号里。”：`);
    expect(line14.entitiesToCreate.map((e: { name: string }) => e.name)).toEqual(['DNSBox 主号', EXAMPLE_MAIN_EMAIL, EXAMPLE_DOMAIN]);
    expect(JSON.parse(BASE_INSTRUCTION_LINES[17] ?? '').entitiesToCreate[0].name).toBe(EXAMPLE_HOME_EMAIL);
    for (const name of [EXAMPLE_MAIN_EMAIL, EXAMPLE_DOMAIN, EXAMPLE_HOME_EMAIL]) expect(name.endsWith('.invalid')).toBe(true);
    expect(EXAMPLE_HOME_EMAIL).not.toBe(EXAMPLE_MAIN_EMAIL);
  });
});
