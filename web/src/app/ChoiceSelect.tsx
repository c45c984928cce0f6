// The page's one choice element. A current value that is not among the
// choices stays selectable (shown by `unknownLabel`, else as itself), so that
// showing a record never changes a stored word silently.
//
// With `lateFill`, for a choice among many records (a graph root, the other
// end of a relation): it opens with only the current choice in it, so that a
// page or dialog with such choices shows at once; the rest follows in slices
// while the page is idle (a slice at a time, so no single task grows with the
// collection), and all at once when the user reaches the choice (pointer,
// focus or a key), before the browser opens it. The option elements are
// built once per list of choices.

import { startTransition, useEffect, useMemo, useState } from 'react';
import { flushSync } from 'react-dom';

/** Options added per idle slice. */
const SLICE = 500;

export interface Choice {
  value: string;
  label: string;
}

/** Choices whose value and label are the same word. */
export function wordChoices(words: readonly string[]): Choice[] {
  return words.map((word) => ({ value: word, label: word }));
}

/** Choices from a table of value and label pairs, in its order. */
export function tableChoices(table: Iterable<readonly [string, string]>): Choice[] {
  return Array.from(table, ([value, label]) => ({ value, label }));
}

export interface ChoiceSelectProps {
  /** The accessible name, when no label element gives one. */
  label?: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
  /** What a current value that is not among the choices reads as (the value itself when not given). */
  unknownLabel?: string;
  disabled?: boolean;
  /** Fill the options in idle slices (long lists of records). */
  lateFill?: boolean;
}

export function ChoiceSelect({ label, value, choices, onChange, unknownLabel, disabled, lateFill = false }: ChoiceSelectProps) {
  const [drawnSoFar, setDrawn] = useState(0);
  const count = choices.length;
  const drawn = lateFill ? drawnSoFar : count;
  useEffect(() => {
    if (drawn >= count) return;
    const handle = window.setTimeout(() => startTransition(() => setDrawn((n) => Math.max(n, Math.min(count, n + SLICE)))), 0);
    return () => window.clearTimeout(handle);
  }, [drawn, count]);
  /** Each value's first place among the choices. */
  const places = useMemo(() => {
    const map = new Map<string, number>();
    choices.forEach((choice, index) => {
      if (!map.has(choice.value)) map.set(choice.value, index);
    });
    return map;
  }, [choices]);
  const options = useMemo(
    () =>
      choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      )),
    [choices],
  );
  const place = places.get(value);
  const known = place !== undefined;
  const drawnOptions = drawn >= count ? options : options.slice(0, drawn);
  // While the list is still being drawn, the current choice stands first so
  // that the closed select shows it.
  const currentDrawn = place === undefined || place < drawn;
  const fill = () => {
    if (drawn < count) flushSync(() => setDrawn(count));
  };
  return (
    <select
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
      onPointerDown={fill}
      onFocus={fill}
      onKeyDown={fill}
    >
      {!known && <option value={value}>{unknownLabel ?? value}</option>}
      {!currentDrawn && <option value={value}>{choices[place]?.label}</option>}
      {drawnOptions}
    </select>
  );
}
