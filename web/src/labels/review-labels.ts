// The Inbox's own words: the proposal diff's kind and row labels and the
// words of its rows, the choices of the proposal forms, and the source words
// of a capture card. They are apart from the display labels of labels.ts and
// the record editor's words on purpose: the same stored word (a relation
// type, the policy "MANUAL") may read differently on this screen.

import type { Choice } from '../app/ChoiceSelect';

export type DiffKind = 'add' | 'update' | 'remove';

export const DIFF_KIND_LABELS: ReadonlyMap<DiffKind, string> = new Map([
  ['add', '＋ 新增'],
  ['update', '修改'],
  ['remove', '－ 删除'],
]);

/** Row labels of the diff; "notes" and attribute rows use the field-key labels. */
export const DIFF_ROW_LABELS: ReadonlyMap<string, string> = new Map([
  ['name', '名称'],
  ['type', '类型'],
  ['status', '状态'],
  ['relation', '关联'],
  ['event', '事件'],
  ['dueAt', '日期'],
  ['policy', '续费策略'],
  ['recurrence', '重复规则'],
]);

/** Status words in the diff's entity rows. */
export const DIFF_STATUS_WORDS: ReadonlyMap<string, string> = new Map([
  ['ACTIVE', '使用中'],
  ['INACTIVE', '已停用'],
  ['ARCHIVED', '已归档'],
  ['PLANNED', '计划中'],
  ['NEEDS_REVIEW', '待检查'],
]);

/** Words in the diff's relation, event and policy rows. */
export const DIFF_WORDS: ReadonlyMap<string, string> = new Map([
  ['RELATED_TO', '相关'],
  ['AUTHENTICATES_WITH', '登录身份'],
  ['REGISTERED_WITH', '注册绑定'],
  ['RECOVERS_WITH', '找回方式'],
  ['PAID_BY', '付款方式'],
  ['MANAGED_BY', '由此管理'],
  ['MANAGES', '管理'],
  ['OWNS', '持有'],
  ['ISSUED_BY', '发行方'],
  ['HOSTED_ON', '托管于'],
  ['DEPENDS_ON', '依赖'],
  ['SOURCE_IN', '源码位于'],
  ['DEPLOYED_ON', '部署于'],
  ['EXPIRY', '到期'],
  ['RENEWAL', '续费'],
  ['REVIEW', '复查'],
  ['CANCELLATION', '取消'],
  ['REMINDER', '提醒'],
  ['AUTO_RENEW', '自动续费'],
  ['MANUAL', '手动续费'],
  ['DO_NOT_RENEW', '不续费'],
]);

/** "日期精度" of an event form. */
export const PRECISION_CHOICES: readonly Choice[] = [
  { value: 'day', label: '具体日期' },
  { value: 'month', label: '月份' },
  { value: 'year', label: '年份' },
  { value: 'unknown', label: '还不确定' },
];

/** "续费策略" of an event form. */
export const PROPOSAL_POLICY_CHOICES: readonly Choice[] = [
  { value: 'DO_NOT_RENEW', label: '不续费' },
  { value: 'AUTO_RENEW', label: '自动续费' },
  { value: 'MANUAL', label: '手动续费' },
  { value: 'REVIEW', label: '再决定' },
];

/** The words before a capture card's date: where its text came from. */
export const INBOX_SOURCE_WORDS: ReadonlyMap<string, string> = new Map([
  ['voice', '语音转写 · '],
  ['clipboard', '剪贴板 · '],
]);
