import { Heart, Star } from 'lucide-react'
import { memo, useMemo, useState } from 'react'
import { formatCount } from '../../lib/format'
import {
  authorNameColor,
  forumAvatarUrl,
  formatPostDate,
  postText,
  roleTagOf,
  titlePillColors,
} from './display'
import type { ForumPost, PostAuthor } from './records'

/** How many achievement icons an author card shows. */
export const SHOWN_ACHIEVEMENTS = 6

function AuthorAvatar({ author }: { author: PostAuthor }) {
  const url = forumAvatarUrl(author.avatar)
  const [broken, setBroken] = useState<string | null>(null)
  const initial = author.name !== null && author.name !== '' ? [...author.name][0].toUpperCase() : '?'
  return (
    <span className="flex h-12 w-12 shrink-0 items-center justify-center overflow-hidden rounded-full border border-[#2a2a35] bg-[#1a1a22]">
      {url !== null && broken !== url ? (
        <img src={url} alt="" className="h-full w-full object-cover" onError={() => setBroken(url)} />
      ) : (
        <span className="text-[15px] font-bold text-[#4ade80]">{initial}</span>
      )}
    </span>
  )
}

function AuthorColumn({ author }: { author: PostAuthor }) {
  const tag = roleTagOf(author)
  const title = author.active_title
  const pill = title !== null ? titlePillColors(title) : null
  const achievements = author.achievements.slice(0, SHOWN_ACHIEVEMENTS)
  return (
    <div className="flex w-[130px] shrink-0 flex-col items-center gap-2 border-r border-[#181820] p-3">
      <AuthorAvatar author={author} />
      <span className="max-w-full text-center text-[11px] font-bold break-words" style={{ color: authorNameColor(author) }}>
        {author.name !== null && author.name !== '' ? author.name : 'Unbekannt'}
      </span>
      {tag !== null && (
        <span className={`rounded-[1px] border px-2 py-0.5 text-[8px] font-bold tracking-[1px] uppercase ${tag.className}`}>
          {tag.label}
        </span>
      )}
      {title !== null && pill !== null && (
        <span
          data-testid="title-pill"
          className="rounded-[1px] border px-2 py-0.5 text-center text-[8px] leading-tight font-bold"
          style={pill}
        >
          {title.name}
        </span>
      )}
      {achievements.length > 0 && (
        <span className="flex max-w-[110px] flex-wrap justify-center gap-[3px]">
          {achievements.map((achievement, i) => (
            <span key={i} title={achievement.name ?? undefined} className="text-[13px] leading-none">
              {achievement.icon}
            </span>
          ))}
        </span>
      )}
      <span className="text-[8px] text-[#666]">{formatCount(author.posts_count)} Beiträge</span>
      <span className="mt-auto flex items-center gap-1 text-[8px] text-[#888]">
        <Star size={9} aria-hidden="true" />
        {formatCount(author.forum_points)} Pkt
      </span>
    </div>
  )
}

export interface PostCardProps {
  post: ForumPost
  /** The post's place in the list, counted from 1. */
  position: number
  onToggleLike(postId: ForumPost['id']): void
}

/**
 * One post: the author's column beside the date, the plain text and the like button. A card renders only when its
 * own props change, and decodes its text only when the text changes: a like or a reload with the same text costs
 * no decoding.
 */
export const PostCard = memo(function PostCard({ post, position, onToggleLike }: PostCardProps) {
  const first = position === 1
  const text = useMemo(() => postText(post.content), [post.content])
  return (
    <article
      aria-label={`Beitrag #${position}`}
      className={`flex rounded-lg border ${first ? 'border-[#2a2a35] bg-[#0f0f14]' : 'border-[#181820] bg-[#0d0d10]'}`}
    >
      <AuthorColumn author={post.user} />
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex items-center justify-between border-b border-[#181820] px-4 py-2 text-[9px]">
          <span className="text-[#666]">{formatPostDate(post.created_at)}</span>
          <span className="text-[#555]">#{position}</span>
        </div>
        <p className="flex-1 px-4 py-3 text-[12px] leading-relaxed break-words whitespace-pre-wrap text-[#ccc]">
          {text}
        </p>
        <div className="flex items-center border-t border-[#181820] px-4 py-2">
          <button
            type="button"
            aria-pressed={post.is_liked}
            aria-label="Gefällt mir"
            onClick={() => onToggleLike(post.id)}
            className={`flex cursor-pointer items-center gap-1 text-[10px] transition-colors duration-150 ${
              post.is_liked ? 'text-[#f87171]' : 'text-[#666] hover:text-[#f87171]'
            }`}
          >
            <Heart size={12} aria-hidden="true" fill={post.is_liked ? 'currentColor' : 'none'} />
            {formatCount(post.likes_count)}
          </button>
        </div>
      </div>
    </article>
  )
})
