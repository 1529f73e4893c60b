// The achievements endpoints: the user's list, the hall of fame, and the two choices (goal, active title), whose
// replies are not read.
import { apiRequest, apiSend, type ApiReply } from '../../api'
import type { RecordId } from './records'

export function fetchAchievements(token: string): Promise<ApiReply> {
  return apiRequest('/achievements', { token })
}

export function fetchAchievementLeaderboard(token: string): Promise<ApiReply> {
  return apiRequest('/achievements/leaderboard', { token })
}

/** Sets the goal, or clears it with null. Resolves once answered, whatever the status. */
export function postGoal(token: string, achievementId: RecordId | null): Promise<number> {
  return apiSend('/achievements/goal', { method: 'POST', token, body: { achievement_id: achievementId } })
}

/** Chooses the active title, or clears it with null. Resolves once answered, whatever the status. */
export function postSelectTitle(token: string, titleId: RecordId | null): Promise<number> {
  return apiSend('/achievements/select-title', { method: 'POST', token, body: { title_id: titleId } })
}
