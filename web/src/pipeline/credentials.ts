// A guard against sending secrets to a hosted model service.

// Private-key blocks, one-time-password URIs, project API keys and personal
// access tokens of a code-hosting service.
const MARKERS = ['PRIVATE KEY-----', 'otpauth://', 'sk-proj-', 'ghp_', 'github_pat_'];

// "password: …", "token=…", "密码是…" and the like, with a value after them.
const LABELLED_SECRET =
  /(?:password|passwd|passcode|api[ _-]?key|secret|token|密码|口令|密钥|私钥)\s*(?:[:：=]|是|为)\s*\S/i;

// Thirteen to nineteen digits, optionally grouped by single blanks or hyphens.
const CARD_CANDIDATE = /(?<!\d)\d(?:[ -]?\d){12,18}(?!\d)/g;

function passesLuhn(digits: string): boolean {
  let sum = 0;
  let double = false;
  for (let i = digits.length - 1; i >= 0; i--) {
    let digit = digits.charCodeAt(i) - 48;
    if (double) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
    double = !double;
  }
  return sum % 10 === 0;
}

/** Whether a text looks as if it held a password, key, token or full card number. */
export function looksLikeCredential(text: string): boolean {
  if (MARKERS.some((marker) => text.includes(marker))) return true;
  if (LABELLED_SECRET.test(text)) return true;
  for (const match of text.matchAll(CARD_CANDIDATE)) {
    if (passesLuhn(match[0].replace(/[ -]/g, ''))) return true;
  }
  return false;
}
