import { describe, expect, it, vi } from 'vitest';
import { harness } from '../app/test-shell';
import { memoryStore, questionSearch } from './memory-store';

describe('question search', () => {
  it('keeps the interpretation only for the question still typed', async () => {
    const { shell, pipeline } = harness({});
    let answer: (value: { search: string; region: string }) => void = () => {};
    vi.mocked(pipeline.parseQuery).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    shell.set({ app: 'ready' });
    memoryStore(shell).set({ question: '  我有哪些日本的东西？ ' });
    const running = questionSearch(shell);
    expect(pipeline.parseQuery).toHaveBeenCalledWith(expect.anything(), expect.any(Function), '我有哪些日本的东西？');
    memoryStore(shell).set({ question: '别的' });
    answer({ search: '', region: 'JP' });
    await running;
    expect(memoryStore(shell).get().interpretation).toBeNull();
    expect(shell.get().busy).toBe(false);
  });
});
