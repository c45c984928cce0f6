// A choice among many records (a graph root, the other end of a relation).
// It opens with only the current choice in it, so that a page or dialog with
// such choices shows at once; the rest follows in slices while the page is
// idle (a slice at a time, so no single task grows with the collection), and
// all at once when the user reaches the choice (pointer, focus or a key),
// before the browser opens it. The option elements are built once per list
// of choices.

import { startTransition, useEffect, useMemo, useState } from 'react';
import { flushSync } from 'react-dom';

/** Options added per idle slice. */
const SLICE = 500;

export interface Choice {
  value: string;
  label: string;
}

export interface LongSelectProps {
  /** The accessible name, when no label element gives one. */
  label?: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
  /** What a current value that is not among the choices reads as (the value itself when not given). */
  unknownLabel?: string;
  disabled?: boolean;
}

export function LongSelect({ label, value, choices, onChange, unknownLabel, disabled }: LongSelectProps) {
  const [drawn, setDrawn] = useState(0);
  const count = choices.length;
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
