// The Inbox page: the review panel while a pending proposal is under review,
// else the list of pending captures.
import { proposalUnderReview } from '../app/state';
import { useShell } from '../app/use-shell';
import { InboxList } from './InboxList';
import { ReviewPanel } from './ReviewPanel';
import './inbox.css';

export function InboxPage() {
  const [state] = useShell();
  const review = proposalUnderReview(state.snapshot, state.reviewId);
  if (!review) return <InboxList />;
  return <ReviewPanel key={review.record.id} record={review.record} capture={review.capture} />;
}
