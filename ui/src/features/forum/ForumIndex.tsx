import { ChevronRight, Clock, MessageSquare } from 'lucide-react'
import { formatCount } from '../../lib/format'
import type { ForumCategory, ForumSubsection } from './records'
import { HOVER_ROW } from './styles'

export interface ForumIndexProps {
  categories: ForumCategory[]
  loading: boolean
  onSubsectionClick(subsection: ForumSubsection): void
}

function SubsectionRow({ subsection, onClick }: { subsection: ForumSubsection; onClick(): void }) {
  const last = subsection.last_post
  return (
    <button type="button" onClick={onClick} className={`${HOVER_ROW} gap-4 px-4 py-3`}>
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-md border border-[#1e1e26] bg-[#141418] transition-colors duration-150 group-hover:border-[#c8a030]/30">
        <MessageSquare
          size={16}
          aria-hidden="true"
          className="text-[#555] transition-colors duration-150 group-hover:text-[#c8a030]"
        />
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="text-[12px] font-bold text-[#ccc] transition-colors duration-150 group-hover:text-white">
          {subsection.title ?? ''}
        </span>
        {subsection.description !== null && subsection.description !== '' && (
          <span className="truncate text-[10px] text-[#555]">{subsection.description}</span>
        )}
      </span>
      <span className="flex shrink-0 items-center gap-5">
        <span className="flex flex-col items-center">
          <span className="text-[13px] font-bold text-[#888]">{formatCount(subsection.posts_count)}</span>
          <span className="text-[8px] text-[#444] uppercase">Threads</span>
        </span>
        {last !== null && (
          <span className="flex max-w-[140px] flex-col items-end text-right">
            <span className="max-w-full truncate text-[10px] text-[#777]">{last.threadTitle ?? ''}</span>
            <span className="flex items-center gap-1">
              <Clock size={9} aria-hidden="true" className="text-[#444]" />
              <span className="text-[8px] text-[#444]">{last.timeAgo ?? ''}</span>
              <span className="text-[8px] text-[#555]">von {last.userName ?? ''}</span>
            </span>
          </span>
        )}
        <ChevronRight
          size={14}
          aria-hidden="true"
          className="text-[#333] transition-colors duration-150 group-hover:text-[#666]"
        />
      </span>
    </button>
  )
}

/** The forum index: each category with its sections and their subsections, a press opening a subsection. */
export function ForumIndex({ categories, loading, onSubsectionClick }: ForumIndexProps) {
  if (loading) return <p className="py-10 text-center text-[11px] text-[#444]">Lade Forum...</p>
  return (
    <div className="flex flex-col gap-5">
      {categories.map((category, c) => (
        <section key={`${category.id}:${c}`} aria-label={category.name ?? undefined} className="flex flex-col gap-3">
          <div className="flex items-center gap-3">
            <span className="h-px w-3 shrink-0 bg-[#c8a030]" />
            <h2 className="text-[11px] font-bold tracking-[3px] text-[#c8a030] uppercase">{category.name ?? ''}</h2>
            <span className="h-px flex-1 bg-[#1a1a22]" />
          </div>
          {category.sections.map((section, s) => (
            <div key={`${section.id}:${s}`} className="flex flex-col">
              {section.title !== null && section.title !== '' && (
                <h3 className="mb-2 text-[9px] tracking-[2px] text-[#555] uppercase">{section.title}</h3>
              )}
              <div className="flex flex-col gap-1.5">
                {section.subsections.map((subsection, i) => (
                  <SubsectionRow
                    key={`${subsection.id}:${i}`}
                    subsection={subsection}
                    onClick={() => onSubsectionClick(subsection)}
                  />
                ))}
              </div>
            </div>
          ))}
        </section>
      ))}
    </div>
  )
}
