// Which instructions go to the model for a captured text.
import {
  BASE_INSTRUCTIONS,
  DELETION_INSTRUCTIONS,
  FIELD_BLOCK,
  REMINDER_BLOCK,
  RETIRE_BLOCK,
  UNLINK_BLOCK,
  UPDATE_LINE,
  WHOLE_RECORD_BLOCK,
} from './instruction-texts';
import { deleteIntent, fieldWordIn, relationWordIn, reminderWordIn, retireWording } from './words';

/** The deletion instructions with the example blocks the text calls for. */
function deletionInstructions(text: string, intent: boolean): string {
  if (!intent) return DELETION_INSTRUCTIONS + RETIRE_BLOCK;
  const field = fieldWordIn(text);
  const reminder = reminderWordIn(text);
  const relation = relationWordIn(text);
  let result = DELETION_INSTRUCTIONS;
  if (field) result += FIELD_BLOCK;
  if (reminder) result += REMINDER_BLOCK;
  if (relation) result += UNLINK_BLOCK;
  if (!field && !reminder && !relation) result += WHOLE_RECORD_BLOCK;
  return result;
}

/** The system text before the time line, for a text and the number of context entities. */
export function chooseInstructions(text: string, contextEntities: number): string {
  const intent = deleteIntent(text);
  if (intent || (contextEntities > 0 && retireWording(text))) return deletionInstructions(text, intent);
  if (contextEntities > 0) return BASE_INSTRUCTIONS + '\n' + UPDATE_LINE;
  return BASE_INSTRUCTIONS;
}
