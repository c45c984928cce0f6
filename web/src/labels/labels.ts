// Display labels shared by the home, memory, editor, graph and inbox screens:
// the one place of each table. A screen with words of its own keeps them in
// its own named table (editor-labels.ts, review-labels.ts). Look-ups go
// through Maps so that a stored word such as "constructor" or "__proto__" is
// shown as it is instead of reaching Object.prototype.

function lookup(table: ReadonlyMap<string, string>, word: string | null | undefined): string {
  if (word === null || word === undefined) return '';
  return table.get(word) ?? word;
}

export const CATEGORY_LABELS: ReadonlyMap<string, string> = new Map([
  ['Account', '账号'],
  ['Identity', '登录身份'],
  ['Website Account', '网站账号'],
  ['AI Provider Account', 'AI 账号'],
  ['Email', '邮箱'],
  ['Phone / SIM', '号码'],
  ['SIM', '号码'],
  ['Bank Account', '银行账户'],
  ['Payment Card', '银行卡'],
  ['Subscription', '订阅'],
  ['Service', '服务'],
  ['Domain', '域名'],
  ['Server', '服务器'],
  ['Project', '项目'],
  ['Repository', '代码库'],
  ['Generic', '其他'],
]);

export const STATUS_LABELS: ReadonlyMap<string, string> = new Map([
  ['ACTIVE', '在用'],
  ['NEEDS_REVIEW', '待整理'],
  ['PLANNED', '计划中'],
  ['ARCHIVED', '已归档'],
  ['INACTIVE', '停用'],
]);

export const EVENT_TYPE_LABELS: ReadonlyMap<string, string> = new Map([
  ['EXPIRY', '到期'],
  ['RENEWAL', '续费'],
  ['REVIEW', '检查'],
  ['PAYMENT_DUE', '付款'],
  ['CANCELLATION', '取消'],
  ['REMINDER', '提醒'],
  ['CUSTOM', '自定义'],
]);

/** The twenty relation types in the order the editor offers them. */
export const RELATION_TYPES: readonly (readonly [string, string])[] = [
  ['REGISTERED_WITH', '注册邮箱'],
  ['AUTHENTICATES_WITH', '登录身份'],
  ['RECOVERS_WITH', '找回方式'],
  ['OWNS_ADDRESS', '拥有地址'],
  ['MANAGES', '管理'],
  ['USES', '使用'],
  ['DEPENDS_ON', '依赖'],
  ['HOSTS', '托管'],
  ['HOSTED_ON', '托管于'],
  ['CONNECTED_VIA', '连接方式'],
  ['EXPOSED_AT', '访问地址'],
  ['SOURCE_IN', '源码位于'],
  ['DEPLOYED_ON', '部署于'],
  ['PAID_BY', '付款方式'],
  ['BILLED_FOR', '支付对象'],
  ['ISSUED_BY', '发行方'],
  ['STORED_IN', '保存于'],
  ['RELATED_TO', '相关'],
  ['OWNS', '拥有'],
  ['MANAGED_BY', '由其管理'],
];

export const RELATION_LABELS: ReadonlyMap<string, string> = new Map(RELATION_TYPES);

export const FIELD_KEY_LABELS: ReadonlyMap<string, string> = new Map([
  ['region', '地区'],
  ['country', '国家 / 地区'],
  ['provider', '服务商'],
  ['carrier', '服务商'],
  ['monthly_cost', '月费'],
  ['monthly_cost_approximate', '费用为约数'],
  ['currency', '币种'],
  ['roles', '用途'],
  ['role', '用途'],
  ['decision', '目前决定'],
  ['account_count', '账号总数'],
  ['email', '邮箱'],
  ['address', '地址'],
  ['url', '网址'],
  ['location', '位置'],
  ['notes', '备注'],
  ['renewal_policy', '续费策略'],
]);

/** The policy word of the Home rows and the memory detail; other policies show as stored. */
export const NOT_RENEWED = '不续费';

/** The memory detail's words before the date of a quoted capture: where its text came from. */
export const DETAIL_SOURCE_WORDS: ReadonlyMap<string, string> = new Map([
  ['voice', '语音转写文字 · '],
  ['clipboard', '剪贴板文字 · '],
]);

export function categoryLabel(category: string | null | undefined): string {
  return lookup(CATEGORY_LABELS, category);
}

export function statusLabel(status: string | null | undefined): string {
  return lookup(STATUS_LABELS, status);
}

export function eventTypeLabel(type: string | null | undefined): string {
  return lookup(EVENT_TYPE_LABELS, type);
}

export function relationLabel(type: string | null | undefined): string {
  return lookup(RELATION_LABELS, type);
}

export function fieldKeyLabel(key: string | null | undefined): string {
  return lookup(FIELD_KEY_LABELS, key);
}

/** Whether a field key has a display label of its own. */
export function hasFieldKeyLabel(key: string): boolean {
  return FIELD_KEY_LABELS.has(key);
}

export interface TypeGroup {
  label: string;
  categories: readonly string[];
}

/** Type groups of the memory list, in their order. */
export const TYPE_GROUPS: readonly TypeGroup[] = [
  { label: '账号', categories: ['Account', 'Identity', 'Website Account', 'AI Provider Account'] },
  { label: '通信', categories: ['Email', 'Phone / SIM', 'SIM'] },
  { label: '资金', categories: ['Bank Account', 'Payment Card'] },
  { label: '服务', categories: ['Subscription', 'Service'] },
  { label: '设施', categories: ['Domain', 'Server'] },
  { label: '项目', categories: ['Project', 'Repository'] },
  { label: '其他', categories: ['Generic'] },
];

/** The group an entity's category falls in; unknown categories are "其他". */
export function groupOf(category: string): string {
  for (const group of TYPE_GROUPS) {
    if (group.categories.includes(category)) return group.label;
  }
  return '其他';
}

/** Region codes of the local search, each with its aliases, in their order. */
export const REGIONS: readonly (readonly [string, readonly string[]])[] = [
  ['US', ['美国', '美國', 'usa', 'united states']],
  ['JP', ['日本', 'japan']],
  ['CN', ['中国', '中國', 'china']],
  ['HK', ['香港', 'hong kong']],
  ['TW', ['台湾', '台灣', 'taiwan']],
];

/** The region code in lower case followed by its aliases. */
export function regionWords(code: string): string[] {
  for (const [regionCode, aliases] of REGIONS) {
    if (regionCode === code) return [regionCode.toLowerCase(), ...aliases];
  }
  return [];
}
