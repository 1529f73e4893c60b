// The frame both sign-in screens share: the backdrop, the centred column with the word-mark, the card and the
// version footer, and the pieces of their forms.
import { Eye, EyeOff } from 'lucide-react'
import type { InputHTMLAttributes, ReactNode } from 'react'
import { heroBackgroundUrl, wordmarkUrl } from '../../assets'
import { APP_VERSION } from '../../config'

export const VERSION_TEXT = `Launcher Version ${APP_VERSION}`

export function AuthFrame({
  columnClass,
  wordmarkClass,
  children,
}: {
  /** Width of the column, e.g. "w-[380px]". */
  columnClass: string
  /** Width of the word-mark, e.g. "w-[280px]". */
  wordmarkClass: string
  /** The card. */
  children: ReactNode
}) {
  return (
    <div className="relative flex h-full w-full items-center justify-center overflow-hidden bg-[#0a0a0d] select-none">
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-cover bg-center"
        style={{ backgroundImage: `url(${heroBackgroundUrl})` }}
      />
      <div aria-hidden="true" className="absolute inset-0 bg-black/70" />
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[linear-gradient(to_top,rgba(0,0,0,0.8),transparent,rgba(0,0,0,0.5))]"
      />
      <div className={`relative flex flex-col items-center gap-6 ${columnClass}`}>
        <img
          src={wordmarkUrl}
          alt="QUINTARA"
          draggable={false}
          className={`${wordmarkClass} drop-shadow-[0_4px_24px_rgba(0,0,0,0.6)]`}
        />
        {children}
        <p className="text-[8px] tracking-[2px] text-[#2a2a35] uppercase">{VERSION_TEXT}</p>
      </div>
    </div>
  )
}

/** The card: a translucent panel with a slight blur. */
export function AuthCard({ children }: { children: ReactNode }) {
  return (
    <div className="flex w-full flex-col gap-5 rounded-xl border border-[#2a2a35] bg-[#0d0d10]/90 p-8 backdrop-blur-[4px]">
      {children}
    </div>
  )
}

export function AuthTitle({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <div className="flex flex-col gap-1">
      <h1 className="text-[16px] font-bold tracking-[3px] text-[#c8a030] uppercase">{title}</h1>
      <p className="text-[11px] text-[#555]">{subtitle}</p>
    </div>
  )
}

const INPUT_CLASS =
  'w-full rounded-lg border border-[#2a2a35] bg-[#141418] px-4 py-3 text-[13px] text-white outline-none ' +
  'transition-colors duration-150 placeholder:text-[#444] focus:border-[#c8a030]/60'

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string
  label: string
  /** A small hint under the input. */
  hint?: string
  /** Something at the input's right end (the eye button). */
  trailing?: ReactNode
}

export function Field({ id, label, hint, trailing, className, ...input }: FieldProps) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={id} className="text-[10px] tracking-[2px] text-[#666] uppercase">
        {label}
      </label>
      <div className="relative">
        <input id={id} className={`${INPUT_CLASS} ${trailing !== undefined ? 'pr-11' : ''} ${className ?? ''}`} {...input} />
        {trailing !== undefined && (
          <div className="absolute inset-y-0 right-3 flex items-center">{trailing}</div>
        )}
      </div>
      {hint !== undefined && <p className="text-[9px] text-[#444]">{hint}</p>}
    </div>
  )
}

/** The eye button: shows an eye while the password is hidden and a crossed eye while it is shown. */
export function EyeButton({ shown, onToggle }: { shown: boolean; onToggle: () => void }) {
  const Icon = shown ? EyeOff : Eye
  return (
    <button
      type="button"
      onClick={onToggle}
      aria-label={shown ? 'Passwort verbergen' : 'Passwort anzeigen'}
      aria-pressed={shown}
      className="cursor-pointer text-[#555] transition-colors duration-150 hover:text-[#aaa]"
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  )
}

/** The primary action: a green button that brightens on hover. */
export function SubmitButton({
  disabled,
  busy,
  icon,
  label,
  busyLabel,
}: {
  disabled: boolean
  busy: boolean
  icon: ReactNode
  label: string
  busyLabel: string
}) {
  return (
    <button
      type="submit"
      disabled={disabled}
      className={
        'flex w-full cursor-pointer items-center justify-center gap-2 rounded-lg border border-[#2a5a18] bg-[#1a3a10] ' +
        'px-4 py-3 text-[13px] font-bold tracking-[2px] text-[#6ee84a] uppercase transition-[filter,opacity] ' +
        'duration-150 hover:brightness-125 disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:brightness-100'
      }
    >
      {busy ? <span className="animate-pulse">{busyLabel}</span> : <>{icon}{label}</>}
    </button>
  )
}
