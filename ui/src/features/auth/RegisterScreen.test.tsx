import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { APP_VERSION } from '../../config'
import { passwordProblem, RegisterScreen, type RegisterScreenProps } from './RegisterScreen'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

function renderRegister(props: Partial<RegisterScreenProps> = {}) {
  const all: RegisterScreenProps = { onRegister: vi.fn(), onBack: vi.fn(), loading: false, error: null, ...props }
  const view = render(<RegisterScreen {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const field = (label: string) => screen.getByLabelText(label)
const submitButton = () => screen.getByRole('button', { name: /account erstellen|registrieren\.\.\./i })

async function fill(
  user: ReturnType<typeof userEvent.setup>,
  values: { username?: string; email?: string; password?: string; confirmation?: string },
) {
  const pairs: [string, string | undefined][] = [
    ['Benutzername', values.username],
    ['E-Mail', values.email],
    ['Passwort', values.password],
    ['Passwort bestätigen', values.confirmation],
  ]
  for (const [label, value] of pairs) {
    await user.clear(field(label))
    if (value !== undefined && value !== '') await user.type(field(label), value)
  }
}

const valid = { username: 'neu_1', email: 'neu@beispiel.de', password: 'geheim12', confirmation: 'geheim12' }

describe('passwordProblem: the checks in order, stopping at the first', () => {
  it.each([
    ['differ and both too short', 'abc', 'abd', 'Passwörter stimmen nicht überein.'],
    ['differ and both too long', 'abcdefghijklm', 'abcdefghijkln', 'Passwörter stimmen nicht überein.'],
    ['7 characters', 'abcdefg', 'abcdefg', 'Passwort muss mindestens 8 Zeichen haben.'],
    ['8 characters', 'abcdefgh', 'abcdefgh', null],
    ['12 characters', 'abcdefghijkl', 'abcdefghijkl', null],
    ['13 characters', 'abcdefghijklm', 'abcdefghijklm', 'Passwort darf maximal 12 Zeichen haben.'],
  ])('%s', (_, password, confirmation, problem) => {
    expect(passwordProblem(password, confirmation)).toBe(problem)
  })
})

describe('RegisterScreen', () => {
  it('lays out its texts, fields, hints and autofill hints', () => {
    renderRegister()
    expect(screen.getByRole('heading', { name: 'Registrieren' })).toBeInTheDocument()
    expect(screen.getByText('Erstelle deinen Quintara Account')).toBeInTheDocument()
    expect(screen.getByText('Nur Buchstaben, Zahlen und _')).toBeInTheDocument()
    expect(field('Benutzername')).toHaveAttribute('placeholder', 'dein_name')
    expect(field('Benutzername')).toHaveAttribute('autocomplete', 'username')
    expect(field('E-Mail')).toHaveAttribute('type', 'email')
    expect(field('E-Mail')).toHaveAttribute('autocomplete', 'email')
    expect(field('E-Mail').getAttribute('placeholder')).toMatch(/^\S+@\S+\.\S+$/)
    expect(field('Passwort')).toHaveAttribute('placeholder', 'Min. 8, Max. 12 Zeichen')
    expect(field('Passwort bestätigen')).toHaveAttribute('placeholder', '••••••••')
    expect(screen.getByText(/Bereits einen Account\?/)).toBeInTheDocument()
    expect(screen.getByText(`Launcher Version ${APP_VERSION}`)).toBeInTheDocument()
  })

  it.each<[string, Partial<typeof valid>]>([
    ['nothing filled', {}],
    ['no username', { ...valid, username: '' }],
    ['no e-mail', { ...valid, email: '' }],
    ['no password', { ...valid, password: '' }],
    ['no confirmation', { ...valid, confirmation: '' }],
  ])('keeps submit disabled with %s', async (_, values) => {
    const { user } = renderRegister()
    await fill(user, values)
    expect(submitButton()).toBeDisabled()
  })

  it.each([
    ['differ and both too short', { password: 'abc', confirmation: 'abd' }, 'Passwörter stimmen nicht überein.'],
    ['7 characters', { password: 'abcdefg', confirmation: 'abcdefg' }, 'Passwort muss mindestens 8 Zeichen haben.'],
    ['13 characters', { password: 'abcdefghijklm', confirmation: 'abcdefghijklm' }, 'Passwort darf maximal 12 Zeichen haben.'],
  ])('stops with its own message: %s', async (_, passwords, message) => {
    const { user, onRegister } = renderRegister({ error: 'Login fehlgeschlagen.' })
    await fill(user, { ...valid, ...passwords })
    await user.click(submitButton())
    expect(screen.getByRole('alert')).toHaveTextContent(message)
    expect(onRegister).not.toHaveBeenCalled()
  })

  it.each([
    ['8 characters', 'abcdefgh'],
    ['12 characters', 'abcdefghijkl'],
  ])('calls onRegister with %s, the user name as typed', async (_, password) => {
    const { user, onRegister } = renderRegister()
    await fill(user, { ...valid, username: 'Nicht gültig!', password, confirmation: password })
    await user.click(submitButton())
    expect(onRegister).toHaveBeenCalledWith('Nicht gültig!', 'neu@beispiel.de', password)
  })

  it('runs none of its own checks when the e-mail address is not valid', async () => {
    const { user, onRegister } = renderRegister()
    await fill(user, { ...valid, email: 'kein-mail', password: 'abc', confirmation: 'abd' })
    await user.click(submitButton())
    expect(field('E-Mail')).toBeInvalid()
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
    expect(onRegister).not.toHaveBeenCalled()
  })

  it('shows useAuth\'s error until its own message takes over, and clears its message on the next submission', async () => {
    const { user, onRegister, rerender } = renderRegister({ error: 'Login fehlgeschlagen.' })
    expect(screen.getByRole('alert')).toHaveTextContent('Login fehlgeschlagen.')
    await fill(user, { ...valid, confirmation: 'anderes1' })
    await user.click(submitButton())
    expect(screen.getByRole('alert')).toHaveTextContent('Passwörter stimmen nicht überein.')
    await fill(user, valid)
    await user.click(submitButton())
    expect(onRegister).toHaveBeenCalledOnce()
    // The own message is gone; the hook's error shows again until the parent clears it.
    expect(screen.getByRole('alert')).toHaveTextContent('Login fehlgeschlagen.')
    rerender(<RegisterScreen onRegister={onRegister} onBack={vi.fn()} loading={false} error={null} />)
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })

  it('while loading: pulses "Registrieren..." and stays disabled', async () => {
    const { user } = renderRegister({ loading: true })
    await fill(user, valid)
    expect(submitButton()).toBeDisabled()
    expect(screen.getByText('Registrieren...')).toHaveClass('animate-pulse')
  })

  it('the one eye button shows and hides both password fields', async () => {
    const { user } = renderRegister()
    expect(screen.getAllByRole('button', { name: 'Passwort anzeigen' })).toHaveLength(1)
    await user.click(screen.getByRole('button', { name: 'Passwort anzeigen' }))
    expect(field('Passwort')).toHaveAttribute('type', 'text')
    expect(field('Passwort bestätigen')).toHaveAttribute('type', 'text')
    await user.click(screen.getByRole('button', { name: 'Passwort verbergen' }))
    expect(field('Passwort')).toHaveAttribute('type', 'password')
    expect(field('Passwort bestätigen')).toHaveAttribute('type', 'password')
  })

  it.each([['the back arrow', 'Zurück'], ['the link', 'Jetzt anmelden']])('%s goes back to login', async (_, name) => {
    const { user, onBack } = renderRegister()
    await user.click(screen.getByRole('button', { name }))
    expect(onBack).toHaveBeenCalledOnce()
  })
})
