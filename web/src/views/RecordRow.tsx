// A record as one row of a list (Home's recent records, the memory list): its
// initial as the icon, its name clamped to one line with the full name in a
// title, then what the list adds.

import type { ReactNode } from 'react';
import type { Entity } from '../app/types';
import { initialOf } from './home-model';

export function RecordRow({ entity, onOpen, children }: { entity: Entity; onOpen: () => void; children: ReactNode }) {
  return (
    <button type="button" className="row" onClick={onOpen}>
      <span className="row-icon" aria-hidden="true">
        {initialOf(entity.name)}
      </span>
      <span className="row-name" title={entity.name}>
        {entity.name}
      </span>
      {children}
    </button>
  );
}
