import { ArrowLeft, UserPlus } from 'lucide-react'
import { useState, type FormEvent } from 'react'
import { ErrorBox } from '../../components/ui'
import { AuthCard, AuthFrame, AuthTitle, EyeButton, Field, SubmitButton } from './AuthFrame'

export interface RegisterScreenProps {
  onRegister(username: string, email: string, password: string): unknown
  /** Switches back to the login screen. */
  onBack(): void
  loading: boolean
  error: string | null
}

/** The screen's own check of the passwords, in this order; null when they pass. */
export function passwordProblem(password: string, confirmation: string): string | null {
  if (password !== confirmation) return 'Passwörter stimmen nicht überein.'
  if (password.length < 8) return 'Passwort muss mindestens 8 Zeichen haben.'
  if (password.length > 12) return 'Passwort darf maximal 12 Zeichen haben.'
  return null
}

export function RegisterScreen({ onRegister, onBack, loading, error }: RegisterScreenProps) {
  const [username, setUsername] = useState('')
  const [email, setEmail] = useState('')
  const [password, setPassword] = useState('')
  const [confirmation, setConfirmation] = useState('')
  const [shown, setShown] = useState(false)
  const [ownMessage, setOwnMessage] = useState<string | null>(null)
  const incomplete = username === '' || email === '' || password === '' || confirmation === ''

  // Runs only after the form's built-in validation (the e-mail address) has passed.
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault()
    if (loading || incomplete) return
    const problem = passwordProblem(password, confirmation)
    setOwnMessage(problem)
    if (problem === null) onRegister(username, email, password)
  }

  const shownError = ownMessage ?? (error !== null && error !== '' ? error : null)

  return (
    <AuthFrame columnClass="w-[400px]" wordmarkClass="w-[260px]">
      <AuthCard>
        <div className="flex items-center gap-3">
          <button
            type="button"
            onClick={onBack}
            aria-label="Zurück"
            className="cursor-pointer text-[#555] transition-colors duration-150 hover:text-[#aaa]"
          >
            <ArrowLeft size={18} aria-hidden="true" />
          </button>
          <AuthTitle title="Registrieren" subtitle="Erstelle deinen Quintara Account" />
        </div>
        <form className="flex flex-col gap-4" onSubmit={submit}>
          <Field
            id="register-username"
            label="Benutzername"
            type="text"
            placeholder="dein_name"
            autoComplete="username"
            hint="Nur Buchstaben, Zahlen und _"
            value={username}
            onChange={(event) => setUsername(event.target.value)}
          />
          <Field
            id="register-email"
            label="E-Mail"
            type="email"
            placeholder="name@beispiel.de"
            autoComplete="email"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
          <Field
            id="register-password"
            label="Passwort"
            type={shown ? 'text' : 'password'}
            placeholder="Min. 8, Max. 12 Zeichen"
            autoComplete="new-password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            trailing={<EyeButton shown={shown} onToggle={() => setShown((value) => !value)} />}
          />
          <Field
            id="register-confirmation"
            label="Passwort bestätigen"
            type={shown ? 'text' : 'password'}
            placeholder="••••••••"
            autoComplete="new-password"
            value={confirmation}
            onChange={(event) => setConfirmation(event.target.value)}
          />
          {shownError !== null && <ErrorBox>{shownError}</ErrorBox>}
          <SubmitButton
            disabled={loading || incomplete}
            busy={loading}
            icon={<UserPlus size={15} aria-hidden="true" />}
            label="Account erstellen"
            busyLabel="Registrieren..."
          />
        </form>
        <p className="text-center text-[11px] text-[#444]">
          Bereits einen Account?{' '}
          <button
            type="button"
            onClick={onBack}
            className="cursor-pointer text-[11px] text-[#c8a030] transition-colors duration-150 hover:text-[#e8c040]"
          >
            Jetzt anmelden
          </button>
        </p>
      </AuthCard>
    </AuthFrame>
  )
}
