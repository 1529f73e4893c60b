import { LogIn } from 'lucide-react'
import { useState, type FormEvent } from 'react'
import { ErrorBox } from '../../components/ui'
import { AuthCard, AuthFrame, AuthTitle, EyeButton, Field, SubmitButton } from './AuthFrame'

export interface LoginScreenProps {
  onLogin(identifier: string, password: string): unknown
  /** Switches to the registration screen. */
  onRegister(): void
  loading: boolean
  error: string | null
}

export function LoginScreen({ onLogin, onRegister, loading, error }: LoginScreenProps) {
  const [identifier, setIdentifier] = useState('')
  const [password, setPassword] = useState('')
  const [shown, setShown] = useState(false)
  const incomplete = identifier === '' || password === ''

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault()
    if (loading || incomplete) return
    onLogin(identifier, password)
  }

  return (
    <AuthFrame columnClass="w-[380px]" wordmarkClass="w-[280px]">
      <AuthCard>
        <AuthTitle title="Anmelden" subtitle="Mit deinem Quintara Account einloggen" />
        <form className="flex flex-col gap-4" onSubmit={submit}>
          <Field
            id="login-identifier"
            label="Benutzername oder E-Mail"
            type="text"
            placeholder="dein_name oder name@beispiel.de"
            autoComplete="username"
            value={identifier}
            onChange={(event) => setIdentifier(event.target.value)}
          />
          <Field
            id="login-password"
            label="Passwort"
            type={shown ? 'text' : 'password'}
            placeholder="••••••••"
            autoComplete="current-password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            trailing={<EyeButton shown={shown} onToggle={() => setShown((value) => !value)} />}
          />
          {error !== null && error !== '' && <ErrorBox>{error}</ErrorBox>}
          <SubmitButton
            disabled={loading || incomplete}
            busy={loading}
            icon={<LogIn size={15} aria-hidden="true" />}
            label="Anmelden"
            busyLabel="Anmelden..."
          />
        </form>
        <div className="flex items-center gap-3">
          <div className="h-px flex-1 bg-[#2a2a35]" />
          <span className="text-[10px] text-[#444]">oder</span>
          <div className="h-px flex-1 bg-[#2a2a35]" />
        </div>
        <button
          type="button"
          onClick={onRegister}
          className={
            'w-full cursor-pointer rounded-lg border border-[#2a2a35] px-4 py-2.5 text-[11px] font-bold tracking-[2px] ' +
            'text-[#888] uppercase transition-colors duration-150 hover:border-[#c8a030] hover:text-[#c8a030]'
          }
        >
          Neuen Account erstellen
        </button>
      </AuthCard>
    </AuthFrame>
  )
}
