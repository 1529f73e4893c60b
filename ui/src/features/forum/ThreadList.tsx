import { ArrowLeft, Clock, Eye, Lock, MessageSquare, Pin, Plus } from 'lucide-react'
import { useState, type FormEvent } from 'react'
import { formatCount } from '../../lib/format'
import { formatThreadDate } from './display'
import type { ForumSubsection, ForumThread } from './records'
import { BACK_BUTTON, HOVER_ROW, LIST_NOTE, PRIMARY_BUTTON, TEXT_INPUT } from './styles'

export interface ThreadListProps {
  subsection: ForumSubsection | null
  threads: ForumThread[]
  loading: boolean
  posting: boolean
  onThreadClick(thread: ForumThread): void
  onBack(): void
  onCreateThread(title: string, text: string): Promise<boolean>
}

function ThreadRow({ thread, onClick }: { thread: ForumThread; onClick(): void }) {
  const lastReply = thread.last_reply_by
  return (
    <button type="button" onClick={onClick} className={`${HOVER_ROW} gap-3 px-4 py-3`}>
      <span className="flex w-4 shrink-0 flex-col items-center gap-1">
        {thread.is_pinned && <Pin size={12} aria-label="Angepinnt" className="text-[#c8a030]" />}
        {thread.is_closed && <Lock size={12} aria-label="Geschlossen" className="text-[#666]" />}
        {!thread.is_pinned && !thread.is_closed && (
          <MessageSquare
            size={12}
            aria-hidden="true"
            className="text-[#444] transition-colors duration-150 group-hover:text-[#666]"
          />
        )}
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span
          className={`truncate text-[12px] font-bold transition-colors duration-150 group-hover:text-white ${
            thread.is_pinned ? 'text-[#c8a030]' : 'text-[#ccc]'
          }`}
        >
          {thread.is_pinned ? '📌 ' : ''}
          {thread.title ?? ''}
        </span>
        <span className="text-[9px] text-[#555]">
          von <span className="text-[#777]">{thread.author_name ?? ''}</span> · {formatThreadDate(thread.created_at)}
        </span>
      </span>
      <span className="flex shrink-0 items-center gap-4 text-[10px] text-[#555]">
        <span className="flex items-center gap-1" title="Antworten">
          <MessageSquare size={11} aria-hidden="true" />
          {formatCount(thread.replies_count)}
        </span>
        <span className="flex items-center gap-1" title="Aufrufe">
          <Eye size={11} aria-hidden="true" />
          {formatCount(thread.views)}
        </span>
        {lastReply !== null && (
          <span className="flex flex-col items-end text-right">
            <span className="text-[9px] text-[#555]">{lastReply.name ?? ''}</span>
            <span className="flex items-center gap-1 text-[8px] text-[#444]">
              <Clock size={9} aria-hidden="true" />
              {formatThreadDate(lastReply.at)}
            </span>
          </span>
        )}
      </span>
    </button>
  )
}

function NewThreadForm({
  title,
  text,
  posting,
  onTitle,
  onText,
  onCancel,
  onSubmit,
}: {
  title: string
  text: string
  posting: boolean
  onTitle(value: string): void
  onText(value: string): void
  onCancel(): void
  onSubmit(): void
}) {
  const blank = title.trim() === '' || text.trim() === ''
  const submit = (event: FormEvent) => {
    event.preventDefault()
    if (!blank && !posting) onSubmit()
  }
  return (
    <form
      onSubmit={submit}
      aria-label="Neuen Thread erstellen"
      className="flex flex-col gap-3 rounded-lg border border-[#2a3a20] bg-[#0d1a0d] p-4"
    >
      <p className="text-[10px] tracking-[2px] text-[#888] uppercase">Neuen Thread erstellen</p>
      <input
        type="text"
        aria-label="Titel"
        placeholder="Titel..."
        value={title}
        onChange={(event) => onTitle(event.target.value)}
        className={`${TEXT_INPUT} text-[13px]`}
      />
      <textarea
        aria-label="Inhalt"
        placeholder="Inhalt..."
        rows={4}
        value={text}
        onChange={(event) => onText(event.target.value)}
        className={`${TEXT_INPUT} resize-none text-[13px]`}
      />
      <div className="flex items-center justify-end gap-3">
        <button
          type="button"
          onClick={onCancel}
          className="cursor-pointer text-[10px] text-[#666] uppercase transition-colors duration-150 hover:text-white"
        >
          Abbrechen
        </button>
        <button type="submit" disabled={posting || blank} className={PRIMARY_BUTTON}>
          {posting ? 'Erstelle...' : 'Erstellen'}
        </button>
      </div>
    </form>
  )
}

/** The threads of one subsection, with the form for a new thread. */
export function ThreadList({
  subsection,
  threads,
  loading,
  posting,
  onThreadClick,
  onBack,
  onCreateThread,
}: ThreadListProps) {
  const [form, setForm] = useState({ open: false, title: '', text: '' })
  const { title, text } = form
  const formOpen = form.open

  // The fields stay editable while the thread is sent. Once it is created, a field that still holds what was sent
  // is emptied, one typed in meanwhile keeps its text, and the form closes unless such a text is left in it.
  const create = async () => {
    const sent = { title, text }
    if (!(await onCreateThread(sent.title, sent.text))) return
    setForm((current) => {
      const next = {
        title: current.title === sent.title ? '' : current.title,
        text: current.text === sent.text ? '' : current.text,
      }
      return { ...next, open: current.open && (next.title !== '' || next.text !== '') }
    })
  }

  const description = subsection?.description ?? null
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-3">
        <button type="button" aria-label="Zurück" onClick={onBack} className={BACK_BUTTON}>
          <ArrowLeft size={16} aria-hidden="true" />
        </button>
        <div className="flex min-w-0 flex-1 flex-col">
          <h2 className="text-[14px] font-bold text-white">{subsection?.title ?? ''}</h2>
          {description !== null && description !== '' && <p className="text-[10px] text-[#555]">{description}</p>}
        </div>
        <button
          type="button"
          aria-expanded={formOpen}
          onClick={() => setForm((current) => ({ ...current, open: !current.open }))}
          className={PRIMARY_BUTTON}
        >
          <Plus size={13} aria-hidden="true" />
          Neuer Thread
        </button>
      </div>

      {formOpen && (
        <NewThreadForm
          title={title}
          text={text}
          posting={posting}
          onTitle={(value) => setForm((current) => ({ ...current, title: value }))}
          onText={(value) => setForm((current) => ({ ...current, text: value }))}
          onCancel={() => setForm((current) => ({ ...current, open: false }))}
          onSubmit={() => void create()}
        />
      )}

      {loading ? (
        <p className={`${LIST_NOTE} py-8 text-[#444]`}>Lade Threads...</p>
      ) : threads.length === 0 ? (
        <p className={`${LIST_NOTE} py-8 text-[#444]`}>Noch keine Threads vorhanden.</p>
      ) : (
        <div className="flex flex-col gap-1.5">
          {threads.map((thread, i) => (
            <ThreadRow key={`${thread.id}:${i}`} thread={thread} onClick={() => onThreadClick(thread)} />
          ))}
        </div>
      )}
    </div>
  )
}
