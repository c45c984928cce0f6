// The Memory page's local search: plain words match anywhere; a query that
// names a region searches for all the region's words, and there Latin words
// must stand as whole words ("us" does not match "business"). The folded
// texts of every record are built once per snapshot; a query only filters them.

import { groupOf, REGIONS, regionWords } from '../labels/labels';
import { visibleEntities } from '../app/per-snapshot';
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

/** One visible entity as the search reads it, in normal form. */
export interface SearchEntry {
  entity: Entity;
  /** Its searched texts: name, category, tags, searchable non-SECRET field values. */
  texts: readonly string[];
  /** The values of its searchable non-SECRET "region" and "country" fields. */
  regionValues: readonly string[];
  /** Its type group. */
  group: string;
}

function entryOf(entity: Entity): SearchEntry {
  const texts = [entity.name, entity.category, ...entity.tags].map(normalForm);
  const regionValues: string[] = [];
  for (const field of entity.fields) {
    if (!field.searchable || isSecret(field)) continue;
    const normal = normalForm(valueText(field.value));
    texts.push(normal);
    if (field.key === 'region' || field.key === 'country') regionValues.push(normal);
  }
  return { entity, texts, regionValues, group: groupOf(entity.category) };
}

const indexes = new WeakMap<Snapshot, SearchEntry[]>();

/**
 * Extends the snapshot's search index, entry by entry in stored order, while
 * `goOn()` allows (asked every few entries); answers whether it is complete.
 * Lets the page build the index in idle slices.
 */
export function buildSearchIndex(snapshot: Snapshot, goOn: () => boolean): boolean {
  let entries = indexes.get(snapshot);
  if (!entries) {
    entries = [];
    indexes.set(snapshot, entries);
  }
  const visible = visibleEntities(snapshot);
  while (entries.length < visible.length) {
    entries.push(entryOf(visible[entries.length] as Entity));
    if (entries.length % 64 === 0 && entries.length < visible.length && !goOn()) return false;
  }
  return true;
}

/** The search index: every visible entity in stored order, built once per snapshot. */
export function searchIndex(snapshot: Snapshot): readonly SearchEntry[] {
  buildSearchIndex(snapshot, () => true);
  return indexes.get(snapshot) as SearchEntry[];
}

/** The index entries that the query (and region code, when not empty) finds, in stored order. */
export function searchEntries(snapshot: Snapshot, query: string, region: string): readonly SearchEntry[] {
  let candidates = searchIndex(snapshot);
  if (region !== '') {
    const words = regionWords(region);
    candidates = candidates.filter((entry) => entry.regionValues.some((value) => words.includes(value)));
  }
  const normal = normalForm(query);
  if (normal === '') return candidates;
  const words = [normal];
  const named = regionNamed(normal);
  const regionMode = named !== null;
  if (named !== null) words.push(...regionWords(named));
  return candidates.filter((entry) => entry.texts.some((text) => words.some((word) => matches(text, word, regionMode))));
}

export function localSearch(snapshot: Snapshot, query: string, region: string): Entity[] {
  return searchEntries(snapshot, query, region).map((entry) => entry.entity);
}
