import { LoaderCircle, type LucideIcon } from 'lucide-react'

/** The spinning loader with "Lade…", centred in its panel. */
export function PanelLoader() {
  return (
    <div role="status" className="flex h-full min-h-[80px] items-center justify-center gap-2 text-[12px] text-[#555]">
      <LoaderCircle size={14} aria-hidden="true" className="animate-spin" />
      Lade…
    </div>
  )
}

/** A centred notice in place of a panel's content: an optional icon over the text. */
export function PanelNotice({ icon: Icon, text, tone }: { icon?: LucideIcon; text: string; tone: 'empty' | 'error' }) {
  return (
    <div
      role={tone === 'error' ? 'alert' : undefined}
      className={`flex h-full min-h-[80px] flex-col items-center justify-center gap-2 px-6 text-center text-[12px] ${
        tone === 'error' ? 'text-[#f87171]' : 'text-[#444]'
      }`}
    >
      {Icon && <Icon size={20} aria-hidden="true" />}
      <span>{text}</span>
    </div>
  )
}
