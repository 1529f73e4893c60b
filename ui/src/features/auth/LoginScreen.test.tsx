import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { APP_VERSION } from '../../config'
import { LoginScreen, type LoginScreenProps } from './LoginScreen'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

function renderLogin(props: Partial<LoginScreenProps> = {}) {
  const all: LoginScreenProps = { onLogin: vi.fn(), onRegister: vi.fn(), loading: false, error: null, ...props }
  render(<LoginScreen {...all} />)
  return { ...all, user: userEvent.setup({ delay: null }) }
}

const identifierField = () => screen.getByLabelText('Benutzername oder E-Mail')
const passwordField = () => screen.getByLabelText('Passwort')
const submitButton = () => screen.getByRole('button', { name: /anmelden/i })

describe('LoginScreen', () => {
  it('lays out its texts, fields and autofill hints', () => {
    renderLogin()
    expect(screen.getByRole('heading', { name: 'Anmelden' })).toBeInTheDocument()
    expect(screen.getByText('Mit deinem Quintara Account einloggen')).toBeInTheDocument()
    expect(screen.getByRole('img', { name: 'QUINTARA' })).toBeInTheDocument()
    expect(identifierField()).toHaveAttribute('type', 'text')
    expect(identifierField()).toHaveAttribute('autocomplete', 'username')
    expect(identifierField().getAttribute('placeholder')).toMatch(/^dein_name oder \S+@\S+\.\S+$/)
    expect(passwordField()).toHaveAttribute('type', 'password')
    expect(passwordField()).toHaveAttribute('placeholder', '••••••••')
    expect(passwordField()).toHaveAttribute('autocomplete', 'current-password')
    expect(screen.getByText('oder')).toBeInTheDocument()
    expect(screen.getByText(`Launcher Version ${APP_VERSION}`)).toBeInTheDocument()
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })

  it.each<[string, string, boolean]>([
    ['both fields empty', '', true],
    ['only the identifier', 'demo', true],
  ])('keeps submit disabled with %s', async (_, identifier, disabled) => {
    const { user, onLogin } = renderLogin()
    if (identifier !== '') await user.type(identifierField(), identifier)
    expect(submitButton()).toHaveProperty('disabled', disabled)
    await user.type(identifierField(), '{Enter}')
    expect(onLogin).not.toHaveBeenCalled()
  })

  it('submits the values as typed, by button and by Enter', async () => {
    const { user, onLogin } = renderLogin()
    await user.type(identifierField(), ' demo ')
    await user.type(passwordField(), 'demo1234')
    expect(submitButton()).toBeEnabled()
    await user.click(submitButton())
    await user.type(passwordField(), '{Enter}')
    expect(onLogin).toHaveBeenCalledTimes(2)
    expect(onLogin).toHaveBeenNthCalledWith(1, ' demo ', 'demo1234')
  })

  it('while loading: pulses "Anmelden...", stays disabled and submits nothing', async () => {
    const { user, onLogin } = renderLogin({ loading: true })
    await user.type(identifierField(), 'demo')
    await user.type(passwordField(), 'demo1234{Enter}')
    const button = screen.getByRole('button', { name: 'Anmelden...' })
    expect(button).toBeDisabled()
    expect(screen.getByText('Anmelden...')).toHaveClass('animate-pulse')
    expect(onLogin).not.toHaveBeenCalled()
  })

  it('shows the error text in the error box', () => {
    renderLogin({ error: 'Login fehlgeschlagen.' })
    expect(screen.getByRole('alert')).toHaveTextContent('Login fehlgeschlagen.')
  })

  it('the eye button shows and hides the password', async () => {
    const { user } = renderLogin()
    await user.click(screen.getByRole('button', { name: 'Passwort anzeigen' }))
    expect(passwordField()).toHaveAttribute('type', 'text')
    await user.click(screen.getByRole('button', { name: 'Passwort verbergen' }))
    expect(passwordField()).toHaveAttribute('type', 'password')
  })

  it('the outline button switches to registration', async () => {
    const { user, onRegister, onLogin } = renderLogin()
    await user.click(screen.getByRole('button', { name: 'Neuen Account erstellen' }))
    expect(onRegister).toHaveBeenCalledOnce()
    expect(onLogin).not.toHaveBeenCalled()
  })
})
