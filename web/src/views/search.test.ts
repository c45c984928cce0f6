import { describe, expect, it } from 'vitest';
import { entity, field, snapshot } from '../app/test-fixtures';
import { memoryList } from './home-model';
import { buildSearchIndex, localSearch, normalForm, searchIndex } from './search';

const jpRegion = entity('jp-region', { name: 'Acme SIM', category: 'Phone / SIM', fields: [field('jp-region', 'region', 'JP')] });
const jpCountry = entity('jp-country', { name: 'Tokyo box', category: 'Server', fields: [field('jp-country', 'country', '日本')] });
const jpText = entity('jp-text', { name: 'Notes', fields: [field('jp-text', 'notes', 'bought in jp last year')] });
const jpeg = entity('jpeg', { name: 'Photos', fields: [field('jpeg', 'notes', 'jpeg archive')] });
const business = entity('business', { name: 'Business bank', category: 'Bank Account' });
const usRegion = entity('us-region', { name: 'Saily', fields: [field('us-region', 'region', 'US')] });
const hidden = entity('hidden', { name: 'Japan vault', privacy: 'SECRET' });
const secretRegion = entity('secret-region', { name: 'Quiet', fields: [field('secret-region', 'region', 'JP', { privacy: 'SECRET' })] });
const unsearchable = entity('unsearchable', { name: 'Closed', fields: [field('unsearchable', 'region', 'JP', { searchable: false })] });
const tagged = entity('tagged', { name: 'Ｔａｇｇｅｄ', tags: ['备用'] });
const snap = snapshot({ entities: [jpRegion, jpCountry, jpText, jpeg, business, usRegion, hidden, secretRegion, unsearchable, tagged] });

const ids = (query: string, region = '') => localSearch(snap, query, region).map((e) => e.id);

describe('local search', () => {
  it('normal form trims, applies NFKC and lower-cases', () => {
    expect(normalForm('  ＡＢＣ Def\u3000')).toBe('abc def');
  });

  it('an empty query lists every non-SECRET record in snapshot order', () => {
    expect(ids('   ')).toEqual(snap.entities.filter((e) => e.privacy !== 'SECRET').map((e) => e.id));
  });

  it.each([
    // A region word searches for all the region's words, Latin ones as whole words.
    ['JAPAN', ['jp-region', 'jp-country', 'jp-text']],
    ['日本', ['jp-region', 'jp-country', 'jp-text']],
    ['jp', ['jp-region', 'jp-country', 'jp-text']],
    ['us', ['us-region']],
    // Outside region mode words match anywhere.
    ['bus', ['business']],
    ['jpe', ['jpeg']],
    ['tagged', ['tagged']],
    ['备用', ['tagged']],
    ['bank account', ['business']],
  ])('query %s finds %j', (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it('a region code keeps only records whose searchable, visible region or country names it', () => {
    expect(ids('', 'JP')).toEqual(['jp-region', 'jp-country']);
    expect(ids('tokyo', 'JP')).toEqual(['jp-country']);
  });
});

describe('memory list', () => {
  it('uses the interpretation instead of the typed question, then the group filter', () => {
    const list = (group: string) => memoryList(snap, 'typed words', { search: '', region: 'JP' }, group).map((e) => e.id);
    expect(list('')).toEqual(['jp-region', 'jp-country']);
    expect(list('通信')).toEqual(['jp-region']);
    expect(memoryList(snap, 'typed words', null, '').map((e) => e.id)).toEqual([]);
  });

  it('puts unknown categories in the group 其他', () => {
    const custom = entity('custom', { category: 'Identity card' });
    expect(memoryList(snapshot({ entities: [custom, business] }), '', null, '其他').map((e) => e.id)).toEqual(['custom']);
  });
});

describe('search index per snapshot', () => {
  it('a changed snapshot is searched afresh while the old one keeps its own answers', () => {
    const renamed = { ...snap, entities: snap.entities.map((e) => (e.id === 'business' ? { ...e, name: 'Renamed', category: 'Generic' } : e)) };
    expect(ids('bus')).toEqual(['business']);
    expect(localSearch(renamed, 'bus', '').map((e) => e.id)).toEqual([]);
    expect(localSearch(renamed, 'renamed', '').map((e) => e.id)).toEqual(['business']);
    expect(memoryList(renamed, '', null, '其他').map((e) => e.id)).toEqual(['business']);
    expect(memoryList(snap, '', null, '其他').map((e) => e.id)).toEqual([]);
    expect(ids('bus')).toEqual(['business']);
  });

  it('an index built in slices is the index built at once', () => {
    const many = snapshot({ entities: Array.from({ length: 200 }, (_, i) => entity(`e${i}`, { name: `Record ${i}`, privacy: i % 7 ? 'PRIVATE' : 'SECRET' })) });
    let slices = 0;
    while (!buildSearchIndex(many, () => false)) slices += 1;
    expect(slices).toBeGreaterThan(1);
    const whole = snapshot({ entities: many.entities });
    expect(searchIndex(many)).toEqual(searchIndex(whole));
    expect(localSearch(many, 'record 19', '').map((e) => e.id)).toEqual(['e19', 'e190', 'e191', 'e192', 'e193', 'e194', 'e195', 'e197', 'e198', 'e199']);
  });
});
