import { useState, type KeyboardEvent } from 'react'
import { PANEL, TEXT_FIELD } from './styles'

export interface NewTicketFormProps {
  /** An action runs: the button waits (Enter in the field does not). */
  busy: boolean
  /** Called with the trimmed subject; the form is closed by its owner once this has settled. */
  onCreate(subject: string): void
}

/** The subject field and the create button of a new ticket. */
export function NewTicketForm({ busy, onCreate }: NewTicketFormProps) {
  const [subject, setSubject] = useState('')
  const blank = subject.trim() === ''

  const submit = () => {
    if (blank) return
    onCreate(subject.trim())
  }
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return
    event.preventDefault()
    submit()
  }

  return (
    <div className={`${PANEL} flex shrink-0 items-center gap-2 p-3`}>
      <input
        type="text"
        aria-label="Betreff"
        placeholder="Worum geht's? (Betreff)"
        autoFocus
        value={subject}
        onChange={(event) => setSubject(event.target.value)}
        onKeyDown={onKeyDown}
        className={TEXT_FIELD}
      />
      <button
        type="button"
        disabled={busy || blank}
        onClick={submit}
        className="shrink-0 cursor-pointer rounded-[6px] border border-[#15803d]/40 px-3 py-2 text-[9px] font-bold tracking-[1px] text-[#4ade80] uppercase transition-colors duration-150 hover:bg-[#14532d]/20 disabled:cursor-default disabled:opacity-40 disabled:hover:bg-transparent"
      >
        Erstellen
      </button>
    </div>
  )
}
