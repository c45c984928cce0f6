// One labelled choice of the record editor: the visible label above a
// choice that carries the same accessible name.

import { ChoiceSelect, type Choice } from '../app/ChoiceSelect';

export function ChoiceField({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
}) {
  return (
    <label>
      <span>{label}</span>
      <ChoiceSelect label={label} value={value} choices={choices} onChange={onChange} />
    </label>
  );
}
