// The small forms of an account card: a number field that remembers input which is no number, and the form that
// wallet and premium time share (a signed number, a reason, confirm and cancel).
import type { NumberText } from './numbers'
import { CARD_BUTTONS, CARD_FIELD_BY_TONE, type FormTone } from './styles'

export interface NumberFieldProps {
  label: string
  value: NumberText
  onChange(value: NumberText): void
  tone: FormTone
  /** Marks the field while its content cannot be sent. */
  invalid: boolean
  min?: number
}

/**
 * A number field. The web view reports letters or a lone "-" as an empty value; `bad` keeps that apart from a
 * field that really is empty, where an empty field has a meaning of its own (a permanent ban).
 */
export function NumberField({ label, value, onChange, tone, invalid, min }: NumberFieldProps) {
  return (
    <input
      type="number"
      inputMode="numeric"
      step={1}
      min={min}
      aria-label={label}
      placeholder={label}
      aria-invalid={invalid}
      value={value.text}
      onChange={(event) => onChange({ text: event.target.value, bad: event.target.validity?.badInput === true })}
      className={CARD_FIELD_BY_TONE[tone]}
    />
  )
}

export interface TextFieldProps {
  label: string
  value: string
  onChange(value: string): void
  tone: FormTone
}

export function TextField({ label, value, onChange, tone }: TextFieldProps) {
  return (
    <input
      type="text"
      aria-label={label}
      placeholder={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={CARD_FIELD_BY_TONE[tone]}
    />
  )
}

/** What a wallet or premium form holds while it is open or closed. */
export interface ChangeFormState {
  open: boolean
  change: NumberText
  reason: string
}

export interface ChangeFormProps {
  tone: 'wallet' | 'premium'
  numberLabel: string
  state: ChangeFormState
  onChange(state: ChangeFormState): void
  /** Whether the number typed can be sent. */
  changeValid: boolean
  busy: boolean
  onConfirm(): void
  onCancel(): void
}

/** The open form of a signed change: the number, the reason, "Bestätigen" and "Abbrechen". */
export function ChangeForm({ tone, numberLabel, state, onChange, changeValid, busy, onConfirm, onCancel }: ChangeFormProps) {
  const empty = !state.change.bad && state.change.text.trim() === ''
  return (
    <div className="flex flex-col gap-2">
      <NumberField
        label={numberLabel}
        value={state.change}
        onChange={(change) => onChange({ ...state, change })}
        tone={tone}
        invalid={!empty && !changeValid}
      />
      <TextField label="Grund" value={state.reason} onChange={(reason) => onChange({ ...state, reason })} tone={tone} />
      <div className="flex gap-2">
        <button
          type="button"
          disabled={busy || !changeValid || state.reason.trim() === ''}
          onClick={onConfirm}
          className={CARD_BUTTONS[tone]}
        >
          Bestätigen
        </button>
        <button type="button" onClick={onCancel} className={CARD_BUTTONS.cancel}>
          Abbrechen
        </button>
      </div>
    </div>
  )
}
