// The Memory page's own fields: the typed question, its interpretation by
// the model, and the group filter; and the question search that fills the
// interpretation. The question survives page switches and is emptied by the
// shell's reset; the group filter survives the reset too.

import type { Interpretation } from '../app/pipeline-port';
import type { Shell } from '../app/shell';
import { pageStore } from '../app/store';
import { isBlank } from './capture-actions';

export interface MemoryFields {
  question: string;
  interpretation: Interpretation | null;
  /** The chosen type group ('' for all). */
  groupFilter: string;
}

export const memoryStore = pageStore<MemoryFields>(() => ({ question: '', interpretation: null, groupFilter: '' }), {
  keepOnReset: (fields) => ({ groupFilter: fields.groupFilter }),
});

/** "理解问题": asks the model to turn the typed question into a search. */
export async function questionSearch(shell: Shell): Promise<void> {
  const store = memoryStore(shell);
  if (isBlank(store.get().question)) return;
  const question = store.get().question.trim();
  await shell.run(
    async (current) => {
      const result = await shell.deps.pipeline.parseQuery(shell.savedModel(), shell.call, question);
      if (current() && store.get().question.trim() === question) {
        store.set({ interpretation: { search: result.search, region: result.region } });
      }
    },
    {
      fail: (message) => {
        if (store.get().question.trim() === question) shell.setError(message);
      },
    },
  );
}
