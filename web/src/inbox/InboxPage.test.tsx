import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, test } from 'vitest';
import { ShellContext } from '../app/use-shell';
import { capture, record } from '../app/test-fixtures';
import { entity, event, proposal, relation, snapshot } from '../pipeline/test-records';
import type { Proposal, Snapshot } from '../pipeline/types';
import { InboxPage } from './InboxPage';
import { testShell } from '../app/test-shell';

const TEXT = '删除 Old SIM';

function render(snap: Snapshot, reviewId = ''): string {
  const { shell } = testShell(snap);
  shell.set({ reviewId });
  return renderToStaticMarkup(
    <ShellContext.Provider value={shell}>
      <InboxPage />
    </ShellContext.Provider>,
  );
}

/** The texts of the buttons, with "disabled" where they are. */
function buttons(html: string): string[] {
  return [...html.matchAll(/<button([^>]*)>([^<]*)<\/button>/g)].map(([, attributes, text]) =>
    attributes?.includes('disabled') ? `${text} (disabled)` : (text ?? ''),
  );
}

const count = (html: string, text: string) => html.split(text).length - 1;

describe('the list', () => {
  test('a capture without a pending record', () => {
    const html = render({ ...snapshot([]), captures: [capture('c1', '2026-03-01T00:00:00Z', { inputType: 'clipboard' })] });
    expect(html).toContain('待整理');
    expect(html).toContain('剪贴板 · ');
    expect(buttons(html)).toEqual(['移出待确认', '开始整理']);
  });

  test('a capture with a pending record', () => {
    const html = render({ ...snapshot([]), captures: [capture('c1', '2026-03-01T00:00:00Z')], proposals: [record('p1', 'c1', { content: proposal() })] });
    expect(html).toContain('等待确认');
    expect(buttons(html)).toEqual(['移出待确认', '重新理解', '检查并确认']);
  });

  test('no pending captures', () => {
    const html = render(snapshot([]));
    expect(html).toContain('没有待确认的内容');
    expect(buttons(html)).toEqual(['开始记录']);
  });
});

describe('the review panel', () => {
  const old = entity('old', 'Old SIM', 'SIM', { updatedAt: 'v1', fields: [['monthly_cost', 10]] });
  const acct = entity('acct', 'Gmail', 'Account', { updatedAt: 'v2' });
  const mail = entity('mail', 'Mail', 'Email');
  const base = snapshot(
    [old, acct, mail],
    [relation('r1', 'acct', 'RECOVERS_WITH', 'old'), relation('r2', 'old', 'USES', 'mail')],
    [event('v1', 'old', 'REVIEW')],
    7,
  );

  function panel(content: Proposal, options: { rawText?: string; baseRevision?: number; snap?: Snapshot } = {}) {
    const snap = options.snap ?? base;
    return render(
      {
        ...snap,
        captures: [capture('c1', '2026-03-01T00:00:00Z', { rawText: options.rawText ?? TEXT })],
        proposals: [record('p1', 'c1', { content, baseRevision: options.baseRevision ?? 7 })],
      },
      'p1',
    );
  }

  test('a proposal that only re-creates a stored relation has no changes', () => {
    const html = panel(proposal({ relationsToCreate: [{ from: 'acct', to: 'old', type: 'RECOVERS_WITH', note: '', evidence: TEXT }] }));
    expect(html).toContain('没有变更');
    expect(html).toContain('0 项变更');
    expect(buttons(html).slice(-2)).toEqual(['稍后确认 (disabled)', '确认保存 (disabled)']);
  });

  test('removing a record shows its relations and event as automatic removals', () => {
    const html = panel(proposal({ entitiesToDelete: [{ id: 'old', expectedUpdatedAt: 'v1', evidence: TEXT }] }));
    expect(count(html, '>取消此项<')).toBe(1);
    expect(count(html, '随记忆删除')).toBe(3);
    expect(count(html, 'data-deletion="true"')).toBe(4);
    expect(html).toContain('aria-label="取消Old SIM的－ 删除变更"');
    expect(html).toContain('4 项变更');
    expect(buttons(html).slice(-2)).toEqual(['稍后确认', '确认保存']);
  });

  test('an update of one attribute shows one row with the old and the new value', () => {
    const html = panel(
      proposal({
        entitiesToUpdate: [{ id: 'old', expectedUpdatedAt: 'v1', name: 'Old SIM', type: 'Phone / SIM', status: 'ACTIVE', attributes: { monthly_cost: 12 }, notes: '', evidence: 'Old SIM' }],
      }),
      { rawText: 'Old SIM 月费 12' },
    );
    expect(html).toContain('<dt>月费</dt>');
    expect(html).toContain('<s>10</s>');
    expect(html).toContain('<span>12</span>');
    expect(count(html, 'class="diff-row"')).toBe(1);
  });

  test('a removal whose record changed meanwhile is out of date and cannot be confirmed', () => {
    const changed = snapshot([{ ...old, updatedAt: 'v5' }, acct, mail], base.relations, base.events, 8);
    const html = panel(proposal({ entitiesToDelete: [{ id: 'old', expectedUpdatedAt: 'v1', evidence: TEXT }] }), { snap: changed });
    expect(html).toContain('这份提案之后，记忆库已有变化。请重新理解，查看最新差异。');
    expect(buttons(html)).toContain('重新理解');
    expect(buttons(html).slice(-2)).toEqual(['稍后确认 (disabled)', '确认保存 (disabled)']);
  });

  test('open questions show under their heading, model text as text only', () => {
    const html = panel(
      proposal({
        entitiesToCreate: [{ ref: 'x', name: '<img src=x onerror=alert(1)>', type: 'Generic', status: 'ACTIVE', attributes: {}, notes: '', evidence: TEXT }],
        uncertainty: ['另外两个账号未提供身份'],
      }),
    );
    expect(html).toContain('<h2>待补充</h2><p>另外两个账号未提供身份</p>');
    expect(html).not.toContain('<img');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
  });
});
