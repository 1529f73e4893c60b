import { memo, useCallback, useRef } from 'react'
import { ForumIndex } from './ForumIndex'
import { ThreadList } from './ThreadList'
import { ThreadView } from './ThreadView'
import type { ForumState } from './useForum'
import type { ForumSubsection, ForumThreadDetail } from './records'
import { useReaderPlace } from './useReaderPlace'

const CRUMB_BUTTON = 'cursor-pointer uppercase transition-colors duration-150 hover:text-[#888]'

function Separator() {
  return (
    <span aria-hidden="true" className="text-[#333]">
      ›
    </span>
  )
}

/** Where the user is: "Community", the subsection and the thread; every crumb that can be pressed goes one level up. */
function Breadcrumb({ forum }: { forum: ForumState }) {
  const { view, currentSubsection, currentThread, goBack } = forum
  const subsectionTitle = currentSubsection?.title ?? ''
  return (
    <nav
      aria-label="Brotkrumen"
      className="flex items-center gap-2 text-[9px] tracking-[1px] text-[#555] uppercase"
    >
      {view === 'index' ? (
        <span>Community</span>
      ) : (
        <button type="button" onClick={goBack} className={CRUMB_BUTTON}>
          Community
        </button>
      )}
      {view !== 'index' && <Separator />}
      {view === 'threads' && <span className="text-[#888]">{subsectionTitle}</span>}
      {view === 'thread' && (
        <button type="button" onClick={goBack} className={CRUMB_BUTTON}>
          {subsectionTitle}
        </button>
      )}
      {view === 'thread' && (
        <>
          <Separator />
          <span className="max-w-[200px] truncate text-[#888]">{currentThread?.title ?? ''}</span>
        </>
      )}
    </nav>
  )
}

/**
 * The "Community" view: the breadcrumb over the level that `useForum` holds. It renders only when the forum's
 * state changes (`useForum` hands out the same object otherwise), not on every render of App for its polls.
 */
export const ForumPage = memo(function ForumPage({ forum }: { forum: ForumState }) {
  const { openSubsection, openThread } = forum
  const root = useRef<HTMLDivElement>(null)
  const noteLeaving = useReaderPlace(forum.view, root)
  const enterSubsection = useCallback(
    (subsection: ForumSubsection) => {
      noteLeaving()
      return openSubsection(subsection)
    },
    [noteLeaving, openSubsection],
  )
  const enterThread = useCallback(
    (thread: ForumThreadDetail) => {
      noteLeaving()
      return openThread(thread)
    },
    [noteLeaving, openThread],
  )
  return (
    <div ref={root} className="flex flex-col gap-4">
      <Breadcrumb forum={forum} />
      {forum.view === 'index' && (
        <ForumIndex categories={forum.categories} loading={forum.loading} onSubsectionClick={enterSubsection} />
      )}
      {forum.view === 'threads' && (
        <ThreadList
          subsection={forum.currentSubsection}
          threads={forum.threads}
          loading={forum.loading}
          posting={forum.posting}
          onThreadClick={enterThread}
          onBack={forum.goBack}
          onCreateThread={forum.createThread}
        />
      )}
      {forum.view === 'thread' && (
        <ThreadView
          thread={forum.currentThread}
          posts={forum.posts}
          // After a reply the posts stay shown while they are loaded again.
          loading={forum.loading && !forum.refreshing}
          posting={forum.posting}
          onBack={forum.goBack}
          onCreatePost={forum.createPost}
          onToggleLike={forum.toggleLike}
        />
      )}
    </div>
  )
})
