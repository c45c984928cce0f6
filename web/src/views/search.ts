// The Memory page's local search: plain words match anywhere; a query that
// names a region searches for all the region's words, and there Latin words
// must stand as whole words ("us" does not match "business").

import { REGIONS, regionWords } from '../labels/labels';
import { isSecret, type Entity, type JsonValue, type Snapshot } from '../app/types';

/** Surrounding white space removed, NFKC, lower case. */
export function normalForm(text: string): string {
  return text.trim().normalize('NFKC').toLowerCase();
}

/** A field value as the search reads it. */
export function valueText(value: JsonValue | undefined): string {
  if (value === undefined) return '';
  if (value === null || typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

const LATIN_WORD = /^[a-z ]+$/;
const WORD_CHAR = /[a-z0-9]/;

function standsAlone(text: string, word: string): boolean {
  for (let at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + 1)) {
    const before = at > 0 ? text.charAt(at - 1) : '';
    const after = text.charAt(at + word.length);
    if (!WORD_CHAR.test(before) && !WORD_CHAR.test(after)) return true;
  }
  return false;
}

function matches(text: string, word: string, regionMode: boolean): boolean {
  if (word === '') return true;
  if (regionMode && LATIN_WORD.test(word)) return standsAlone(text, word);
  return text.includes(word);
}

/** The region whose code (in lower case) or alias equals a normalised text. */
function regionNamed(normal: string): string | null {
  for (const [code] of REGIONS) {
    if (regionWords(code).includes(normal)) return code;
  }
  return null;
}

function inRegion(entity: Entity, code: string): boolean {
  const words = regionWords(code);
  return entity.fields.some(
    (field) =>
      !isSecret(field) &&
      field.searchable &&
      (field.key === 'region' || field.key === 'country') &&
      words.includes(normalForm(valueText(field.value))),
  );
}

function searchedTexts(entity: Entity): string[] {
  const texts = [entity.name, entity.category, ...entity.tags];
  for (const field of entity.fields) {
    if (field.searchable && !isSecret(field)) texts.push(valueText(field.value));
  }
  return texts;
}

export function localSearch(snapshot: Snapshot, query: string, region: string): Entity[] {
  let candidates = snapshot.entities.filter((entity) => !isSecret(entity));
  if (region !== '') candidates = candidates.filter((entity) => inRegion(entity, region));
  const normal = normalForm(query);
  if (normal === '') return candidates;
  const words = [normal];
  const named = regionNamed(normal);
  const regionMode = named !== null;
  if (named !== null) words.push(...regionWords(named));
  return candidates.filter((entity) =>
    searchedTexts(entity).some((text) => {
      const normalText = normalForm(text);
      return words.some((word) => matches(normalText, word, regionMode));
    }),
  );
}
