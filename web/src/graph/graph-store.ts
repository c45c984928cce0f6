// The Explore page's own field: the relation filter. It belongs to the page,
// not to a root, so it stays when the root changes, when another page is
// shown and across the shell's reset.

import { pageStore } from '../app/store';

export interface GraphFields {
  /** The filter group's label ('' for all relations). */
  graphFilter: string;
}

export const graphStore = pageStore<GraphFields>(() => ({ graphFilter: '' }), {
  keepOnReset: (fields) => fields,
});
