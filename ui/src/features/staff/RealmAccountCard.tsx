import { Ban } from 'lucide-react'
import { useState, type ReactNode } from 'react'
import { formatCount } from '../../lib/format'
import { ChangeForm, NumberField, TextField, type ChangeFormState } from './CardForms'
import { banHoursOf, EMPTY_NUMBER, signedChangeOf, type NumberText } from './numbers'
import type { GmAccountStatus, GmBan } from './records'
import { CARD_BUTTONS, PANEL } from './styles'
import { formatBanTime, formatPremiumEnd, MISSING_VALUE } from './timeText'

export interface RealmAccountCardProps {
  label: string
  /** The accent colour of the game, as a text colour class. */
  accentClass: string
  status: GmAccountStatus | null | undefined
  walletLabel: string
  /** Null when the detail gave no balance. */
  walletValue: number | null
  premiumUntil: string | null
  busy: boolean
  onBan(args: { reason: string; hours: number | null }): void
  onUnban(): void
  onWallet(args: { amount: number; reason: string }): void
  onEssence(args: { days: number; reason: string }): void
}

interface BanFormState {
  open: boolean
  reason: string
  hours: NumberText
}

const CLOSED_BAN_FORM: BanFormState = { open: false, reason: '', hours: EMPTY_NUMBER }
const CLOSED_CHANGE_FORM: ChangeFormState = { open: false, change: EMPTY_NUMBER, reason: '' }

/** A closed form keeps what was typed; input that is no number cannot be shown again and is dropped. */
const closedForm = <T extends { open: boolean }>(form: T, number: keyof T): T => {
  const value = form[number] as NumberText
  return { ...form, open: false, [number]: value.bad ? EMPTY_NUMBER : value }
}

function BanBox({ ban, busy, onUnban }: { ban: GmBan | null; busy: boolean; onUnban(): void }) {
  const permanent = ban?.permanent === true
  const by = ban !== null && ban.bannedby !== '' ? ban.bannedby : MISSING_VALUE
  let when = formatBanTime(ban?.bandate)
  if (!permanent) when += ` · bis ${formatBanTime(ban?.unbandate)}`
  return (
    <div data-banned="" className="flex flex-col gap-1.5 rounded-[6px] border border-[#7f1d1d]/50 bg-[#f87171]/5 p-3">
      <div className="flex items-center gap-1.5 text-[10px] font-bold text-[#f87171]">
        <Ban size={12} aria-hidden="true" />
        {permanent ? 'Permanent gebannt' : 'Temporär gebannt'}
      </div>
      {ban !== null && ban.banreason !== '' && <p className="text-[10px] break-words text-[#999]">{ban.banreason}</p>}
      <p className="text-[9px] text-[#666]">{`von ${by} · ${when}`}</p>
      <button type="button" disabled={busy} onClick={onUnban} className={CARD_BUTTONS.unban}>
        Entbannen
      </button>
    </div>
  )
}

function Section({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label} className="flex flex-col gap-2 border-t border-[#181820] pt-3">
      {children}
    </div>
  )
}

/** One game account of a player: online state, ban, wallet and premium time, each with its form. */
export function RealmAccountCard({
  label,
  accentClass,
  status,
  walletLabel,
  walletValue,
  premiumUntil,
  busy,
  onBan,
  onUnban,
  onWallet,
  onEssence,
}: RealmAccountCardProps) {
  const [banForm, setBanForm] = useState<BanFormState>(CLOSED_BAN_FORM)
  const [walletForm, setWalletForm] = useState<ChangeFormState>(CLOSED_CHANGE_FORM)
  const [premiumForm, setPremiumForm] = useState<ChangeFormState>(CLOSED_CHANGE_FORM)

  const title = <h3 className={`text-[11px] font-bold tracking-[1px] uppercase ${accentClass}`}>{label}</h3>

  if (status === null || status === undefined || !status.linked) {
    return (
      <section aria-label={label} className={`${PANEL} flex flex-col gap-1 p-4`}>
        {title}
        <p className="text-[11px] text-[#555]">Kein Account verknüpft.</p>
      </section>
    )
  }

  const hours = banHoursOf(banForm.hours)
  const amount = signedChangeOf(walletForm.change)
  const days = signedChangeOf(premiumForm.change)

  const confirmBan = () => {
    if (hours === undefined || banForm.reason.trim() === '') return
    onBan({ reason: banForm.reason, hours })
    setBanForm(CLOSED_BAN_FORM)
  }
  const confirmWallet = () => {
    if (amount === undefined || walletForm.reason.trim() === '') return
    onWallet({ amount, reason: walletForm.reason })
    setWalletForm(CLOSED_CHANGE_FORM)
  }
  const confirmPremium = () => {
    if (days === undefined || premiumForm.reason.trim() === '') return
    onEssence({ days, reason: premiumForm.reason })
    setPremiumForm(CLOSED_CHANGE_FORM)
  }

  return (
    <section aria-label={label} className={`${PANEL} flex flex-col gap-3 p-4`}>
      <div className="flex items-center justify-between gap-2">
        {title}
        <span className="flex items-center gap-1.5 text-[9px] tracking-[1px] text-[#777] uppercase">
          <span
            aria-hidden="true"
            className={`h-1.5 w-1.5 rounded-full ${status.online ? 'bg-[#4ade80] shadow-[0_0_5px_rgba(74,222,128,0.8)]' : 'bg-[#555]'}`}
          />
          {status.online ? 'Online' : 'Offline'}
        </span>
      </div>

      <div role="group" aria-label="Bann" className="flex flex-col">
        {status.banned ? (
          <BanBox ban={status.ban} busy={busy} onUnban={onUnban} />
        ) : banForm.open ? (
          <div className="flex flex-col gap-2 rounded-[6px] border border-[#222] p-3">
            <TextField label="Grund (Pflicht)" value={banForm.reason} onChange={(reason) => setBanForm({ ...banForm, reason })} tone="ban" />
            <NumberField
              label="Stunden (leer = permanent)"
              value={banForm.hours}
              onChange={(value) => setBanForm({ ...banForm, hours: value })}
              tone="ban"
              invalid={hours === undefined}
              min={0}
            />
            <div className="flex gap-2">
              <button
                type="button"
                disabled={busy || banForm.reason.trim() === '' || hours === undefined}
                onClick={confirmBan}
                className={CARD_BUTTONS.confirmBan}
              >
                Bann bestätigen
              </button>
              <button type="button" onClick={() => setBanForm(closedForm(banForm, 'hours'))} className={CARD_BUTTONS.cancel}>
                Abbrechen
              </button>
            </div>
          </div>
        ) : (
          <button type="button" onClick={() => setBanForm({ ...banForm, open: true })} className={CARD_BUTTONS.ban}>
            <Ban size={11} aria-hidden="true" />
            Bannen
          </button>
        )}
      </div>

      <Section label="Wallet">
        <div className="flex items-center justify-between gap-2">
          <span className="text-[9px] tracking-[1px] text-[#666] uppercase">{walletLabel}</span>
          <span className="text-[12px] font-bold text-[#c8a030]">{walletValue === null ? MISSING_VALUE : formatCount(walletValue)}</span>
        </div>
        {walletForm.open ? (
          <ChangeForm
            tone="wallet"
            numberLabel="± Betrag"
            state={walletForm}
            onChange={setWalletForm}
            changeValid={amount !== undefined}
            busy={busy}
            onConfirm={confirmWallet}
            onCancel={() => setWalletForm(closedForm(walletForm, 'change'))}
          />
        ) : (
          <button type="button" onClick={() => setWalletForm({ ...walletForm, open: true })} className={CARD_BUTTONS.wallet}>
            Wallet anpassen
          </button>
        )}
      </Section>

      <Section label="Premium">
        <div className="flex items-center justify-between gap-2">
          <span className="text-[9px] tracking-[1px] text-[#666] uppercase">Premium bis</span>
          <span className="text-[11px] text-[#aaa]">{formatPremiumEnd(premiumUntil)}</span>
        </div>
        {premiumForm.open ? (
          <ChangeForm
            tone="premium"
            numberLabel="± Tage"
            state={premiumForm}
            onChange={setPremiumForm}
            changeValid={days !== undefined}
            busy={busy}
            onConfirm={confirmPremium}
            onCancel={() => setPremiumForm(closedForm(premiumForm, 'change'))}
          />
        ) : (
          <button type="button" onClick={() => setPremiumForm({ ...premiumForm, open: true })} className={CARD_BUTTONS.premium}>
            Premium anpassen
          </button>
        )}
      </Section>
    </section>
  )
}
