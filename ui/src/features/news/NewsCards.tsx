// The three kinds of news card. Each is one button: a press anywhere on it opens the item's article.
import { Heart, MessageCircle } from 'lucide-react'
import type { ReactNode, SyntheticEvent } from 'react'
import { formatCount } from '../../lib/format'
import { articleUrl, openNewsPage } from './addresses'
import { formatNewsDate } from './newsDate'
import type { NewsItem } from './records'

export type NewsCardKind = 'top' | 'secondary' | 'grid'

// A picture that cannot be loaded leaves the card's face, not a broken-image sign.
function hideBrokenPicture(event: SyntheticEvent<HTMLImageElement>) {
  event.currentTarget.style.visibility = 'hidden'
}

/** The item's picture, filling its box and growing a little while the card is hovered; the box clips it. */
function Picture({ url }: { url: string | null }) {
  if (url === null) return null
  return (
    <img
      src={url}
      alt=""
      draggable={false}
      onError={hideBrokenPicture}
      className="absolute inset-0 h-full w-full object-cover transition-transform duration-500 group-hover:scale-105"
    />
  )
}

function CardButton({ item, kind, className, children }: {
  item: NewsItem
  kind: NewsCardKind
  className: string
  children: ReactNode
}) {
  return (
    <button
      type="button"
      data-news-card={kind}
      onClick={() => openNewsPage(articleUrl(item.id))}
      className={`group relative isolate block cursor-pointer overflow-hidden rounded-lg border border-[#1e1e28] bg-[#0d0d10] text-left transition-colors duration-150 outline-none hover:border-[#3a3a48] focus-visible:border-[#c8a030]/60 ${className}`}
    >
      {children}
    </button>
  )
}

function Count({ icon, value }: { icon: ReactNode; value: number }) {
  return (
    <span className="flex items-center gap-1">
      {icon}
      {formatCount(value)}
    </span>
  )
}

/** Item 1: the picture fills the card, the badge, date, title and counts sit on a dark shade at the bottom. */
export function TopStoryCard({ item }: { item: NewsItem }) {
  const date = formatNewsDate(item.created_at)
  const hasCounts = item.likes_count > 0 || item.comments_count > 0
  return (
    <CardButton item={item} kind="top" className="h-full w-full">
      <Picture url={item.img_url} />
      <span
        aria-hidden="true"
        className="absolute inset-0 bg-[linear-gradient(to_top,rgba(0,0,0,0.95),rgba(0,0,0,0.4)_50%,transparent)]"
      />
      <span className="absolute inset-x-0 bottom-0 flex flex-col gap-2 p-4">
        <span className="flex items-center gap-2">
          <span className="rounded-sm bg-[#c8a030] px-1.5 py-0.5 text-[8px] font-bold tracking-[1px] text-black uppercase">
            Top Story
          </span>
          {date !== '' && <span className="text-[9px] text-[#888]">{date}</span>}
        </span>
        <span className="text-[16px] leading-tight font-bold text-white uppercase">{item.title}</span>
        {hasCounts && (
          <span className="flex items-center gap-3 text-[9px] text-[#888]">
            {item.likes_count > 0 && (
              <Count icon={<Heart size={10} aria-hidden="true" />} value={item.likes_count} />
            )}
            {item.comments_count > 0 && (
              <Count icon={<MessageCircle size={10} aria-hidden="true" />} value={item.comments_count} />
            )}
          </span>
        )}
      </span>
    </CardButton>
  )
}

/** Items 2 and 3: the picture fills the card, date and title at the bottom on a lighter shade. */
export function SecondaryCard({ item }: { item: NewsItem }) {
  const date = formatNewsDate(item.created_at)
  return (
    <CardButton item={item} kind="secondary" className="min-h-0 w-full flex-1">
      <Picture url={item.img_url} />
      <span
        aria-hidden="true"
        className="absolute inset-0 bg-[linear-gradient(to_top,rgba(0,0,0,0.9),rgba(0,0,0,0.3)_50%,transparent)]"
      />
      <span className="absolute inset-x-0 bottom-0 flex flex-col gap-1 p-3">
        {date !== '' && <span className="text-[9px] text-[#888]">{date}</span>}
        <span className="text-[11px] leading-snug font-bold text-white uppercase">{item.title}</span>
      </span>
    </CardButton>
  )
}

/** Items 4 to 7: a picture strip across the top, date and title below on the card's face. */
export function GridCard({ item }: { item: NewsItem }) {
  const date = formatNewsDate(item.created_at)
  return (
    <CardButton item={item} kind="grid" className="flex flex-col">
      <span className="relative block h-[80px] w-full shrink-0 overflow-hidden">
        <Picture url={item.img_url} />
      </span>
      <span className="flex flex-col gap-1 p-2">
        {date !== '' && <span className="text-[8px] text-[#666]">{date}</span>}
        <span className="line-clamp-2 text-[10px] leading-snug font-bold text-[#c8a030] uppercase">{item.title}</span>
      </span>
    </CardButton>
  )
}
