// A long list of rows drawn only in and near the viewport. The list keeps its
// real height (the page scrolls as if every row were there), each drawn row
// says its place in the whole list (aria-posinset / aria-setsize), a row that
// holds the keyboard focus stays drawn while it is scrolled away, and Tab and
// Shift+Tab walk on into rows that are not drawn yet.

import { useWindowVirtualizer, defaultRangeExtractor, type Range } from '@tanstack/react-virtual';
import { useCallback, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';

/** Rows drawn beyond each edge of the viewport. */
const OVERSCAN = 10;

export interface WindowedRowsProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T) => ReactNode;
  /** A row's height in pixels, as the style sheet fixes it. */
  rowHeight: number;
  className?: string;
}

function viewportRect() {
  return typeof window === 'undefined' ? { width: 0, height: 0 } : { width: window.innerWidth, height: window.innerHeight };
}

export function WindowedRows<T>({ items, itemKey, renderItem, rowHeight, className }: WindowedRowsProps<T>) {
  const listRef = useRef<HTMLUListElement>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  const [focused, setFocused] = useState<number | null>(null);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (focused === null || focused >= range.count || indexes.includes(focused)) return indexes;
      return [...indexes, focused].sort((a, b) => a - b);
    },
    [focused],
  );

  const virtualizer = useWindowVirtualizer({
    count: items.length,
    estimateSize: () => rowHeight,
    overscan: OVERSCAN,
    scrollMargin,
    initialRect: viewportRect(),
    getItemKey: (index) => itemKey(items[index] as T),
    rangeExtractor,
  });

  // The list's distance from the top of the page moves when lines above it
  // come and go (the interpretation line, an error), so it is measured after
  // every drawing; it is set only when it moved, which ends the chain.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const top = list.getBoundingClientRect().top + window.scrollY;
    if (Math.abs(top - scrollMargin) > 0.5) setScrollMargin(top);
  });

  // Draws the row first (the focused row is always drawn); focusing it then
  // scrolls it into view, and the window follows the scroll.
  const focusRow = (index: number) => {
    flushSync(() => setFocused(index));
    listRef.current?.querySelector<HTMLElement>(`li[data-index="${index}"] button`)?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const row = (event.target as Element).closest('li[data-index]');
    if (!row) return;
    const index = Number(row.getAttribute('data-index'));
    const next = event.shiftKey ? index - 1 : index + 1;
    if (next < 0 || next >= items.length) return;
    if (listRef.current?.querySelector(`li[data-index="${next}"]`)) return;
    event.preventDefault();
    focusRow(next);
  };

  return (
    <ul
      ref={listRef}
      className={`rows windowed${className ? ` ${className}` : ''}`}
      style={{ height: virtualizer.getTotalSize() }}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        const row = (event.target as Element).closest('li[data-index]');
        setFocused(row ? Number(row.getAttribute('data-index')) : null);
      }}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setFocused(null);
      }}
    >
      {virtualizer.getVirtualItems().map((row) => (
        <li
          key={row.key}
          data-index={row.index}
          aria-setsize={items.length}
          aria-posinset={row.index + 1}
          style={{ transform: `translateY(${row.start - scrollMargin}px)` }}
        >
          {renderItem(items[row.index] as T)}
        </li>
      ))}
    </ul>
  );
}
