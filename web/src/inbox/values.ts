// Reading what the user types into an attribute of a proposal.

/**
 * The number a text stands for, as the browser converts it (decimal with
 * sign, fraction and exponent; 0x, 0o and 0b prefixes; surrounding white
 * space ignored), or null for a blank text or one that is no finite number.
 */
export function readNumber(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** A list typed as text: split at "," and "，", items trimmed, empty items dropped. */
export function splitList(text: string): string[] {
  return text
    .split(/[,，]/)
    .map((item) => item.trim())
    .filter((item) => item !== '');
}

/** How an attribute value stands in its text input. */
export function inputText(value: unknown): string {
  if (Array.isArray(value)) return value.map((item) => (typeof item === 'string' ? item : JSON.stringify(item))).join(', ');
  if (typeof value === 'string') return value;
  if (value === null || value === undefined) return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}
