// The achievements view App shows for "Achievements", and its parts.
export { AchievementCard } from './AchievementCard'
export type { AchievementCardProps } from './AchievementCard'
export { AchievementsPage } from './AchievementsPage'
export type { AchievementsPageProps, AchievementsTab } from './AchievementsPage'
export { ProgressBar } from './ProgressBar'
export type { ProgressBarProps } from './ProgressBar'
export { progressPercent } from './progress'
export { RankIcon } from './RankIcon'
export type { RankIconProps } from './RankIcon'
export type {
  Achievement,
  AchievementsData,
  AchievementStats,
  Leader,
  LeaderTitle,
  RecordId,
  Title,
  TitleReward,
} from './records'
export { TitleCard } from './TitleCard'
export type { TitleCardProps } from './TitleCard'
export { useAchievements } from './useAchievements'
export type { AchievementsState } from './useAchievements'
