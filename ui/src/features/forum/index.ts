// The forum: the hook App keeps for its whole life and the "Community" view that draws it.
export { useForum } from './useForum'
export type { ForumState, ForumView } from './useForum'
export { ForumPage } from './ForumPage'
export { ForumIndex } from './ForumIndex'
export { ThreadList } from './ThreadList'
export { ThreadView } from './ThreadView'
export { forumAvatarUrl, stripTags } from './display'
export type { ForumCategory, ForumPost, ForumSection, ForumSubsection, ForumThread, ForumThreadDetail } from './records'
