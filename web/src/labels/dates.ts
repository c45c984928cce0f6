// The date form of the screens: partial dates stay as written, anything else
// is read as an instant and shown as the local calendar date.

export const UNDATED = '日期待定';

const PARTIAL_DATE = /^\d{4}(-\d{2})?$/;
const BARE_DATE = /^\d{4}-\d{2}-\d{2}$/;
const RFC3339 = /^(\d{4}-\d{2}-\d{2})[Tt ](\d{2}:\d{2}:\d{2})(?:\.(\d+))?([Zz]|[+-]\d{2}:\d{2})$/;

/**
 * Reads a bare date (midnight UTC) or an RFC 3339 time as an instant; NaN for
 * anything else. The browser's own parser is not used on other texts, since
 * it reads loose forms such as "1" as a date.
 */
export function instantOf(text: string): number {
  if (BARE_DATE.test(text)) return Date.parse(`${text}T00:00:00Z`);
  const match = RFC3339.exec(text);
  if (!match) return Number.NaN;
  const fraction = (match[3] ?? '').slice(0, 3).padEnd(3, '0');
  const zone = match[4] === 'z' || match[4] === 'Z' ? 'Z' : match[4];
  return Date.parse(`${match[1]}T${match[2]}.${fraction}${zone}`);
}

export function formatDate(text: string | null | undefined): string {
  if (text === null || text === undefined || text === '') return UNDATED;
  if (PARTIAL_DATE.test(text)) return text;
  const instant = instantOf(text);
  if (Number.isNaN(instant)) return text;
  return new Date(instant).toLocaleDateString('zh-CN');
}

/** A time in the browser's local date and time form (the last sync line). */
export function formatDateTime(text: string): string {
  const instant = instantOf(text);
  if (Number.isNaN(instant)) return text;
  return new Date(instant).toLocaleString('zh-CN');
}

/** The current UTC time as the page writes it: milliseconds and the letter Z. */
export function nowText(now: Date = new Date()): string {
  return now.toISOString();
}
