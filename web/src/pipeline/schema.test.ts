import { expect, test } from 'vitest';
import { proposalSchema, questionSchema } from './schema';

// The exact text the model receives; any change to the proposal form shows here.
const PLAIN =
  '{"type":"object","properties":{"entitiesToCreate":{"type":"array","items":{"type":"object","properties":{"ref"' +
  ':{"type":"string"},"name":{"type":"string"},"type":{"type":"string","enum":["Generic","Account","Email","Phone' +
  ' / SIM","Bank Account","Payment Card","Subscription","Domain","Server","Service","Project","Repository"]},"sta' +
  'tus":{"type":"string","enum":["ACTIVE","NEEDS_REVIEW","PLANNED","ARCHIVED","INACTIVE"]},"attributes":{"type":"' +
  'object","additionalProperties":{"anyOf":[{"type":"string"},{"type":"number"},{"type":"boolean"},{"type":"array' +
  '","items":{"type":"string"}}]}},"notes":{"type":"string"}},"required":["ref","name","type","status","attribute' +
  's","notes"],"additionalProperties":false}},"entitiesToUpdate":{"type":"array","items":{"type":"object","proper' +
  'ties":{"id":{"type":"string"},"name":{"type":"string"},"type":{"type":"string","enum":["Generic","Account","Em' +
  'ail","Phone / SIM","Bank Account","Payment Card","Subscription","Domain","Server","Service","Project","Reposit' +
  'ory"]},"status":{"type":"string","enum":["ACTIVE","NEEDS_REVIEW","PLANNED","ARCHIVED","INACTIVE"]},"attributes' +
  '":{"type":"object","additionalProperties":{"anyOf":[{"type":"string"},{"type":"number"},{"type":"boolean"},{"t' +
  'ype":"array","items":{"type":"string"}}]}},"notes":{"type":"string"}},"required":["id","name","type","status",' +
  '"attributes","notes"],"additionalProperties":false}},"relationsToCreate":{"type":"array","items":{"type":"obje' +
  'ct","properties":{"from":{"type":"string"},"to":{"type":"string"},"type":{"type":"string","enum":["REGISTERED_' +
  'WITH","AUTHENTICATES_WITH","RECOVERS_WITH","OWNS_ADDRESS","MANAGES","USES","DEPENDS_ON","HOSTS","HOSTED_ON","C' +
  'ONNECTED_VIA","EXPOSED_AT","SOURCE_IN","DEPLOYED_ON","PAID_BY","BILLED_FOR","ISSUED_BY","STORED_IN","RELATED_T' +
  'O","OWNS","MANAGED_BY"]},"note":{"type":"string"}},"required":["from","to","type","note"],"additionalPropertie' +
  's":false}},"eventsToCreate":{"type":"array","items":{"type":"object","properties":{"entityRef":{"type":"string' +
  '"},"type":{"type":"string","enum":["EXPIRY","RENEWAL","REVIEW","CANCELLATION","REMINDER"]},"dueAt":{"type":"st' +
  'ring"},"policy":{"type":"string","enum":["AUTO_RENEW","MANUAL","DO_NOT_RENEW","REVIEW"]},"note":{"type":"strin' +
  'g"}},"required":["entityRef","type","dueAt","policy","note"],"additionalProperties":false}},"uncertainty":{"ty' +
  'pe":"array","items":{"type":"string"}}},"required":["entitiesToCreate","entitiesToUpdate","relationsToCreate",' +
  '"eventsToCreate","uncertainty"],"additionalProperties":false}';

const WITH_DELETIONS =
  '{"type":"object","properties":{"entitiesToCreate":{"type":"array","items":{"type":"object","properties":{"ref"' +
  ':{"type":"string"},"name":{"type":"string"},"type":{"type":"string","enum":["Generic","Account","Email","Phone' +
  ' / SIM","Bank Account","Payment Card","Subscription","Domain","Server","Service","Project","Repository"]},"sta' +
  'tus":{"type":"string","enum":["ACTIVE","NEEDS_REVIEW","PLANNED","ARCHIVED","INACTIVE"]},"attributes":{"type":"' +
  'object","additionalProperties":{"anyOf":[{"type":"string"},{"type":"number"},{"type":"boolean"},{"type":"array' +
  '","items":{"type":"string"}}]}},"notes":{"type":"string"},"attributesToRemove":{"type":"array","items":{"type"' +
  ':"string"}}},"required":["ref","name","type","status","attributes","notes"],"additionalProperties":false}},"en' +
  'titiesToUpdate":{"type":"array","items":{"type":"object","properties":{"id":{"type":"string"},"name":{"type":"' +
  'string"},"type":{"type":"string","enum":["Generic","Account","Email","Phone / SIM","Bank Account","Payment Car' +
  'd","Subscription","Domain","Server","Service","Project","Repository"]},"status":{"type":"string","enum":["ACTI' +
  'VE","NEEDS_REVIEW","PLANNED","ARCHIVED","INACTIVE"]},"attributes":{"type":"object","additionalProperties":{"an' +
  'yOf":[{"type":"string"},{"type":"number"},{"type":"boolean"},{"type":"array","items":{"type":"string"}}]}},"no' +
  'tes":{"type":"string"},"attributesToRemove":{"type":"array","items":{"type":"string"}}},"required":["id","name' +
  '","type","status","attributes","notes"],"additionalProperties":false}},"relationsToCreate":{"type":"array","it' +
  'ems":{"type":"object","properties":{"from":{"type":"string"},"to":{"type":"string"},"type":{"type":"string","e' +
  'num":["REGISTERED_WITH","AUTHENTICATES_WITH","RECOVERS_WITH","OWNS_ADDRESS","MANAGES","USES","DEPENDS_ON","HOS' +
  'TS","HOSTED_ON","CONNECTED_VIA","EXPOSED_AT","SOURCE_IN","DEPLOYED_ON","PAID_BY","BILLED_FOR","ISSUED_BY","STO' +
  'RED_IN","RELATED_TO","OWNS","MANAGED_BY"]},"note":{"type":"string"}},"required":["from","to","type","note"],"a' +
  'dditionalProperties":false}},"eventsToCreate":{"type":"array","items":{"type":"object","properties":{"entityRe' +
  'f":{"type":"string"},"type":{"type":"string","enum":["EXPIRY","RENEWAL","REVIEW","CANCELLATION","REMINDER"]},"' +
  'dueAt":{"type":"string"},"policy":{"type":"string","enum":["AUTO_RENEW","MANUAL","DO_NOT_RENEW","REVIEW"]},"no' +
  'te":{"type":"string"}},"required":["entityRef","type","dueAt","policy","note"],"additionalProperties":false}},' +
  '"uncertainty":{"type":"array","items":{"type":"string"}},"entitiesToDelete":{"type":"array","items":{"type":"o' +
  'bject","properties":{"id":{"type":"string"}},"required":["id"],"additionalProperties":false}},"relationsToDele' +
  'te":{"type":"array","items":{"type":"object","properties":{"id":{"type":"string"}},"required":["id"],"addition' +
  'alProperties":false}},"eventsToDelete":{"type":"array","items":{"type":"object","properties":{"id":{"type":"st' +
  'ring"}},"required":["id"],"additionalProperties":false}}},"required":["entitiesToCreate","entitiesToUpdate","r' +
  'elationsToCreate","eventsToCreate","uncertainty","entitiesToDelete","relationsToDelete","eventsToDelete"],"add' +
  'itionalProperties":false}';

test('the trimmed proposal schema without delete intent', () => {
  const text = JSON.stringify(proposalSchema(false));
  expect(text).toBe(PLAIN);
  expect(text).toHaveLength(2481);
});

test('the trimmed proposal schema with delete intent', () => {
  const text = JSON.stringify(proposalSchema(true));
  expect(text).toBe(WITH_DELETIONS);
  expect(text).toHaveLength(3105);
});

test('each call gets its own copy', () => {
  const schema = proposalSchema(false);
  schema.type = 'changed';
  expect(proposalSchema(false).type).toBe('object');
});

test('the question schema', () => {
  expect(JSON.stringify(questionSchema())).toBe(
  '{"$schema":"https://json-schema.org/draft/2020-12/schema","type":"object","properties":{"search":{"type":"string","maxLength":500},' +
      '"region":{"type":"string","enum":["","US","JP","CN","HK","TW"]}},"required":["search","region"],"additionalProperties":false}',
  );
});
