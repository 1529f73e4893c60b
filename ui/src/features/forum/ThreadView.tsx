import { ArrowLeft, Send } from 'lucide-react'
import { useState, type FormEvent } from 'react'
import { formatCount } from '../../lib/format'
import { PostCard } from './PostCard'
import type { ForumId, ForumPost, ForumThreadDetail } from './records'
import { BACK_BUTTON, CARD, LIST_NOTE, PRIMARY_BUTTON, TEXT_INPUT } from './styles'

export interface ThreadViewProps {
  thread: ForumThreadDetail | null
  posts: ForumPost[]
  loading: boolean
  posting: boolean
  onBack(): void
  onCreatePost(text: string): Promise<boolean>
  onToggleLike(postId: ForumId): void
}

function ReplyForm({ posting, onCreatePost }: { posting: boolean; onCreatePost(text: string): Promise<boolean> }) {
  const [text, setText] = useState('')
  const blank = text.trim() === ''
  const submit = async (event: FormEvent) => {
    event.preventDefault()
    if (blank || posting) return
    const sent = text
    // The box stays editable while the reply is on its way: what was typed meanwhile stays.
    if (await onCreatePost(sent)) setText((current) => (current === sent ? '' : current))
  }
  return (
    <form onSubmit={(event) => void submit(event)} className={`${CARD} flex flex-col gap-3 p-4`}>
      <label htmlFor="forum-reply" className="text-[9px] tracking-[2px] text-[#888] uppercase">
        Antworten
      </label>
      <textarea
        id="forum-reply"
        placeholder="Deine Antwort..."
        rows={3}
        value={text}
        onChange={(event) => setText(event.target.value)}
        className={`${TEXT_INPUT} resize-none text-[12px]`}
      />
      <div className="flex justify-end">
        <button type="submit" disabled={posting || blank} className={PRIMARY_BUTTON}>
          <Send size={12} aria-hidden="true" />
          {posting ? 'Sende...' : 'Antworten'}
        </button>
      </div>
    </form>
  )
}

/** One thread: its posts with likes, then the reply form, or the notice that the thread is closed. */
export function ThreadView({ thread, posts, loading, posting, onBack, onCreatePost, onToggleLike }: ThreadViewProps) {
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-3">
        <button type="button" aria-label="Zurück" onClick={onBack} className={BACK_BUTTON}>
          <ArrowLeft size={16} aria-hidden="true" />
        </button>
        <div className="flex min-w-0 flex-1 flex-col">
          <h2 className="truncate text-[14px] font-bold text-white">{thread?.title ?? ''}</h2>
          <p className="text-[9px] text-[#666]">
            {posts.length} Antworten · {formatCount(thread?.views ?? 0)} Aufrufe
          </p>
        </div>
      </div>

      {loading ? (
        <p className={`${LIST_NOTE} py-8 text-[#555]`}>Lade Beiträge...</p>
      ) : (
        <div className="flex flex-col gap-3">
          {posts.map((post, i) => (
            <PostCard key={`${post.id}:${i}`} post={post} position={i + 1} onToggleLike={onToggleLike} />
          ))}
        </div>
      )}

      {thread !== null && thread.is_closed && (
        <p className="rounded-lg border border-[#1a1a22] py-3 text-center text-[11px] text-[#666]">
          🔒 Dieser Thread ist geschlossen.
        </p>
      )}
      {thread !== null && !thread.is_closed && <ReplyForm posting={posting} onCreatePost={onCreatePost} />}
    </div>
  )
}
