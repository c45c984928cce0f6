import { describe, expect, it } from 'vitest';
import { formatDate, formatDateTime, instantOf } from './dates';

// The test run sets TZ=Asia/Shanghai (UTC+8).
describe('date form', () => {
  it.each([
    [null, '日期待定'],
    ['', '日期待定'],
    ['2027', '2027'],
    ['2027-08', '2027-08'],
    ['2026-12-31', '2026/12/31'],
    ['2026-12-31T16:30:00Z', '2027/1/1'],
    ['2026-12-31T16:30:00.123456+00:00', '2027/1/1'],
    ['2026-12-31T23:30:00-05:00', '2027/1/1'],
    ['soon', 'soon'],
    ['1', '1'],
    ['2026-13-45', '2026-13-45'],
  ])('%j reads %j', (text, shown) => {
    expect(formatDate(text)).toBe(shown);
  });

  it('reads a bare date as midnight UTC', () => {
    expect(instantOf('2026-01-02')).toBe(Date.UTC(2026, 0, 2));
  });

  it('shows a sync time as local date and time', () => {
    expect(formatDateTime('2026-03-01T08:05:09+00:00')).toBe(new Date(Date.UTC(2026, 2, 1, 8, 5, 9)).toLocaleString('zh-CN'));
    expect(formatDateTime('whenever')).toBe('whenever');
  });
});
