// The home view: the heading with the archive link, the feature row (top story and two secondary stories) and the
// grid of up to four further items.
import { useId } from 'react'
import { archiveUrl, openNewsPage } from './addresses'
import { GridCard, SecondaryCard, TopStoryCard } from './NewsCards'
import { splitNews, type NewsItem } from './records'

export interface NewsPanelProps {
  news: NewsItem[]
  loading: boolean
}

export function NewsPanel({ news, loading }: NewsPanelProps) {
  const headingId = useId()
  if (loading) return <p className="my-4 text-[11px] text-[#444]">Lade News...</p>
  const { top, secondary, grid } = splitNews(news)
  if (top === null) return null

  return (
    <section aria-labelledby={headingId} className="flex shrink-0 flex-col gap-4">
      <div className="flex items-center justify-between">
        <div className="border-l-2 border-[#c8a030] pl-3">
          <h2 id={headingId} className="text-[13px] font-bold tracking-[3px] text-[#c8a030] uppercase">
            News
          </h2>
          <p className="text-[8px] tracking-[2px] text-[#666] uppercase">Latest Intelligence</p>
        </div>
        <button
          type="button"
          onClick={() => openNewsPage(archiveUrl())}
          className="cursor-pointer text-[9px] text-[#666] uppercase transition-colors duration-150 hover:text-[#4ade80] focus-visible:text-[#4ade80] focus-visible:outline-none"
        >
          Archiv →
        </button>
      </div>

      {/* Two thirds for the top story; the right third holds items 2 and 3, sharing its height. */}
      <div className="grid h-[240px] grid-cols-[2fr_1fr] gap-3">
        <TopStoryCard item={top} />
        <div className="flex min-h-0 flex-col gap-3">
          {secondary.map((item, index) => (
            <SecondaryCard key={index} item={item} />
          ))}
        </div>
      </div>

      {grid.length > 0 && (
        <div className="grid grid-cols-4 gap-3">
          {grid.map((item, index) => (
            <GridCard key={index} item={item} />
          ))}
        </div>
      )}
    </section>
  )
}
