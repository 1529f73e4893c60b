// The vote view and its data: the overview hook App creates once, and the view it shows for "Vote".
export { formatRemainingTime } from './formatRemainingTime'
export { countVotable, isVotable } from './records'
export type { ClaimResult, VoteCurrency, VoteOverview, VoteSite, VoteStreak } from './records'
export { useVote, VOTE_POLL_MS } from './useVote'
export type { VoteState } from './useVote'
export { VotePage } from './VotePage'
export type { VotePageProps } from './VotePage'
