// The fixed words a proposal may use.

export const PROPOSAL_TYPES = [
  'Generic',
  'Account',
  'Email',
  'Phone / SIM',
  'Bank Account',
  'Payment Card',
  'Subscription',
  'Domain',
  'Server',
  'Service',
  'Project',
  'Repository',
] as const;

export const PROPOSAL_STATUSES = ['ACTIVE', 'NEEDS_REVIEW', 'PLANNED', 'ARCHIVED', 'INACTIVE'] as const;

export const RELATION_TYPES = [
  'REGISTERED_WITH',
  'AUTHENTICATES_WITH',
  'RECOVERS_WITH',
  'OWNS_ADDRESS',
  'MANAGES',
  'USES',
  'DEPENDS_ON',
  'HOSTS',
  'HOSTED_ON',
  'CONNECTED_VIA',
  'EXPOSED_AT',
  'SOURCE_IN',
  'DEPLOYED_ON',
  'PAID_BY',
  'BILLED_FOR',
  'ISSUED_BY',
  'STORED_IN',
  'RELATED_TO',
  'OWNS',
  'MANAGED_BY',
] as const;

export const PROPOSAL_EVENT_TYPES = ['EXPIRY', 'RENEWAL', 'REVIEW', 'CANCELLATION', 'REMINDER'] as const;

export const PRECISIONS = ['day', 'month', 'year', 'unknown'] as const;

export const POLICIES = ['AUTO_RENEW', 'MANUAL', 'DO_NOT_RENEW', 'REVIEW'] as const;

const ACCOUNT_CATEGORIES: ReadonlySet<string> = new Set(['Identity', 'Website Account', 'AI Provider Account']);
const PROPOSAL_TYPE_SET: ReadonlySet<string> = new Set(PROPOSAL_TYPES);

/** An entity's category folded to one of the twelve proposal types. */
export function reducedType(category: string): string {
  if (ACCOUNT_CATEGORIES.has(category)) return 'Account';
  if (category === 'SIM') return 'Phone / SIM';
  if (PROPOSAL_TYPE_SET.has(category)) return category;
  return 'Generic';
}
