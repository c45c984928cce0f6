// The record editor's own choices and their words. The labels of types,
// statuses, event types and relation types it shows come from labels.ts; the
// words here are the editor's own (its policy words differ from those of the
// Inbox's forms in review-labels.ts).

/** The types offered by "类型", shown by their category labels, then the custom choice. */
export const OFFERED_TYPES: readonly string[] = [
  'Account',
  'Email',
  'Phone / SIM',
  'Payment Card',
  'Bank Account',
  'Subscription',
  'Service',
  'Domain',
  'Server',
  'Project',
  'Repository',
  'Generic',
];

export const CUSTOM_TYPE_LABEL = '自定义';

/** Statuses in the order "状态" offers them, shown by their status labels. */
export const EDITOR_STATUSES: readonly string[] = ['ACTIVE', 'NEEDS_REVIEW', 'PLANNED', 'ARCHIVED', 'INACTIVE'];

/** The entity's visibility and a field's privacy. */
export const VISIBILITY: readonly (readonly [string, string])[] = [
  ['PRIVATE', '私有'],
  ['PUBLIC', '公开'],
];

/** The tag chips below "标签". */
export const TAG_CHIPS: readonly string[] = ['主用', '备用', '工作', '个人', '待处理'];

/** A field's value types ("格式"). */
export const VALUE_TYPES: readonly (readonly [string, string])[] = [
  ['text', '文字'],
  ['number', '数字'],
  ['date', '日期'],
  ['url', '网址'],
  ['boolean', '是否'],
  ['json', 'JSON'],
];

/** Event types ("事项"), shown by their event-type labels. */
export const EVENT_TYPES: readonly string[] = ['EXPIRY', 'RENEWAL', 'REVIEW', 'PAYMENT_DUE', 'CANCELLATION', 'REMINDER', 'CUSTOM'];

/** An event's policy ("处理"). */
export const EVENT_POLICIES: readonly (readonly [string, string])[] = [
  ['MANUAL', '手动'],
  ['AUTO_RENEW', '自动续费'],
  ['DO_NOT_RENEW', '不续费'],
  ['REVIEW', '待检查'],
];

/** An event's status. */
export const EVENT_STATUSES: readonly (readonly [string, string])[] = [
  ['UPCOMING', '待处理'],
  ['DONE', '已完成'],
  ['DISMISSED', '已忽略'],
  ['UNKNOWN', '待确认'],
];
