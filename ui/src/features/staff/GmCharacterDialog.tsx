import { CircleCheck, LoaderCircle, Mail, Navigation, TriangleAlert, X, type LucideIcon } from 'lucide-react'
import { useRef, useState } from 'react'
import { mailBody, mailReady, teleportBody, teleportReady, type MailFields, type TeleportFields } from './actionBodies'
import { realmLabelOf, TELEPORT_PRESETS } from './realms'
import type { GmActionResult } from './records'
import { DIALOG_FIELD } from './styles'
import { useGmActions } from './useGmActions'
import { ACTION_FAILED_TEXT } from './useGmUsers'

export const ACTION_DONE_TEXT = 'Aktion ausgeführt.'

export interface GmCharacterDialogProps {
  token: string | null
  /** The character's name. */
  character: string
  /** The realm key of its list. */
  realm: string
  onClose(): void
}

type DialogTab = 'teleport' | 'mail'

const TABS: readonly { key: DialogTab; label: string; icon: LucideIcon }[] = [
  { key: 'teleport', label: 'Teleport', icon: Navigation },
  { key: 'mail', label: 'Mail / Items', icon: Mail },
]

const ACTION_BUTTON =
  'flex w-full cursor-pointer items-center justify-center gap-2 rounded-[6px] border border-[#e879f9]/40 py-2.5 text-[10px] tracking-[1px] text-[#f0abfc] uppercase transition-colors duration-150 enabled:hover:bg-[#e879f9]/10 disabled:cursor-default disabled:opacity-40'

function ResultBox({ result }: { result: GmActionResult }) {
  const Icon = result.ok ? CircleCheck : TriangleAlert
  const text = result.message ?? (result.ok ? ACTION_DONE_TEXT : ACTION_FAILED_TEXT)
  return (
    <div
      role={result.ok ? 'status' : 'alert'}
      className={`flex items-center gap-2 rounded-[6px] border px-3 py-2 text-[10px] ${
        result.ok ? 'border-[#14532d]/50 bg-[#4ade80]/5 text-[#4ade80]' : 'border-[#7f1d1d]/50 bg-[#f87171]/5 text-[#f87171]'
      }`}
    >
      <Icon size={13} aria-hidden="true" className="shrink-0" />
      <span className="min-w-0 break-words">{text}</span>
    </div>
  )
}

/** An action button's icon, or the turning loader while an action runs. */
function ActionIcon({ icon: Icon, loading }: { icon: LucideIcon; loading: boolean }) {
  return loading ? (
    <LoaderCircle size={13} aria-hidden="true" className="animate-spin" />
  ) : (
    <Icon size={13} aria-hidden="true" />
  )
}

function Field({ label, value, onChange }: { label: string; value: string; onChange(value: string): void }) {
  return (
    <input
      type="text"
      aria-label={label}
      placeholder={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={DIALOG_FIELD}
    />
  )
}

/** The in-game actions on one character: teleport it, or send it a mail with items. */
export function GmCharacterDialog({ token, character, realm, onClose }: GmCharacterDialogProps) {
  const actions = useGmActions(token)
  const [tab, setTab] = useState<DialogTab>('teleport')
  const [teleport, setTeleport] = useState<TeleportFields>({ target: '', reason: '' })
  const [mail, setMail] = useState<MailFields>({ subject: '', message: '', items: '', reason: '' })
  // A press that starts inside the dialog and ends on the overlay does not close it.
  const pressedOnOverlay = useRef(false)

  const chooseTab = (key: DialogTab) => {
    setTab(key)
    actions.clearResult()
  }

  return (
    <div
      data-testid="gm-dialog-overlay"
      className="fixed inset-0 z-[100] flex items-center justify-center bg-black/70"
      onMouseDown={(event) => {
        pressedOnOverlay.current = event.target === event.currentTarget
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget && pressedOnOverlay.current) onClose()
        pressedOnOverlay.current = false
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={character}
        className="flex w-[420px] flex-col rounded-[6px] border border-[#1e1e26] bg-[#0d0d10]"
      >
        <header className="flex items-center justify-between gap-3 border-b border-[#181820] px-4 py-3">
          <div className="min-w-0">
            <h2 className="truncate text-[12px] font-bold text-[#c8a030]">{character}</h2>
            <p className="text-[9px] tracking-[1px] text-[#666] uppercase">{realmLabelOf(realm)}</p>
          </div>
          <button
            type="button"
            aria-label="Schließen"
            onClick={onClose}
            className="cursor-pointer text-[#666] transition-colors duration-150 hover:text-white"
          >
            <X size={16} aria-hidden="true" />
          </button>
        </header>

        <div className="flex border-b border-[#181820]">
          {TABS.map(({ key, label, icon: Icon }) => (
            <button
              key={key}
              type="button"
              aria-pressed={tab === key}
              onClick={() => chooseTab(key)}
              className={`flex flex-1 cursor-pointer items-center justify-center gap-1.5 border-b-2 py-2.5 text-[10px] tracking-[1px] uppercase transition-colors duration-150 ${
                tab === key ? 'border-[#e879f9] bg-[#e879f9]/5 text-[#f0abfc]' : 'border-transparent text-[#777] hover:text-[#bbb]'
              }`}
            >
              <Icon size={12} aria-hidden="true" />
              {label}
            </button>
          ))}
        </div>

        <div className="flex flex-col gap-3 p-4">
          {tab === 'teleport' ? (
            <>
              <div className="flex flex-col gap-1.5">
                <Field
                  label="Ziel (z.B. dalaran, org, sw, shatt)"
                  value={teleport.target}
                  onChange={(target) => setTeleport({ ...teleport, target })}
                />
                <div className="flex flex-wrap gap-1.5">
                  {TELEPORT_PRESETS.map((preset) => (
                    <button
                      key={preset}
                      type="button"
                      onClick={() => setTeleport({ ...teleport, target: preset })}
                      className="cursor-pointer rounded-[4px] border border-[#222] px-2 py-1 text-[9px] tracking-[1px] text-[#777] uppercase transition-colors duration-150 hover:border-[#333] hover:text-[#bbb]"
                    >
                      {preset}
                    </button>
                  ))}
                </div>
              </div>
              <Field label="Grund (Pflicht)" value={teleport.reason} onChange={(reason) => setTeleport({ ...teleport, reason })} />
              <button
                type="button"
                disabled={actions.loading || !teleportReady(teleport)}
                onClick={() => void actions.teleport(teleportBody(realm, character, teleport))}
                className={ACTION_BUTTON}
              >
                <ActionIcon icon={Navigation} loading={actions.loading} />
                Teleportieren
              </button>
            </>
          ) : (
            <>
              <Field label="Betreff" value={mail.subject} onChange={(subject) => setMail({ ...mail, subject })} />
              <textarea
                aria-label="Nachricht"
                placeholder="Nachricht"
                rows={3}
                value={mail.message}
                onChange={(event) => setMail({ ...mail, message: event.target.value })}
                className={`${DIALOG_FIELD} resize-none`}
              />
              <Field
                label="Items (optional, z.B. 12345:1 67890:5)"
                value={mail.items}
                onChange={(items) => setMail({ ...mail, items })}
              />
              <Field label="Grund (Pflicht)" value={mail.reason} onChange={(reason) => setMail({ ...mail, reason })} />
              <button
                type="button"
                disabled={actions.loading || !mailReady(mail)}
                onClick={() => void actions.mail(mailBody(realm, character, mail))}
                className={ACTION_BUTTON}
              >
                <ActionIcon icon={Mail} loading={actions.loading} />
                Senden
              </button>
            </>
          )}
          {actions.result !== null && <ResultBox result={actions.result} />}
        </div>
      </div>
    </div>
  )
}
