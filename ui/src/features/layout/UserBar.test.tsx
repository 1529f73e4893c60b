import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { BACKEND_ORIGIN } from '../../config'
import type { Dashboard, User } from '../../lib/user'
import { HeroBanner } from './HeroBanner'
import { UserBar, type UserBarProps } from './UserBar'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

function renderBar(props: Partial<UserBarProps> = {}) {
  const all: UserBarProps = {
    activeItem: 'Spiele',
    setActiveItem: vi.fn(),
    user: null,
    dashboard: null,
    onLogout: vi.fn(),
    ...props,
  }
  const view = render(<UserBar {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const accountButton = () => screen.getAllByRole('button').find((b) => b.hasAttribute('aria-haspopup')) as HTMLElement

describe('UserBar balances', () => {
  it.each<[string, Dashboard | null, User | null, string | null, string | null]>([
    ['none known', null, { name: 'demo' }, null, null],
    ['from the dashboard', { user: { wallet_xts_mop: 1500, wallet_bpc_legion: 20 } }, null, '1.500', '20'],
    ['0 is shown', { user: { wallet_xts_mop: 0, wallet_bpc_legion: 0 } }, null, '0', '0'],
    ['large balances in de-DE form', { user: { wallet_xts_mop: 1234567, wallet_bpc_legion: 98765 } }, null, '1.234.567', '98.765'],
    ['from the user record when the dashboard has none', { user: {} }, { wallet_xts_mop: 42 }, '42', null],
    ['only bpc', null, { wallet_bpc_legion: 5000 }, null, '5.000'],
  ])('%s', (_, dashboard, user, xts, bpc) => {
    renderBar({ dashboard, user })
    const chip = (label: string) => screen.queryByText(label)?.nextElementSibling?.textContent ?? null
    expect(chip('XTS')).toBe(xts)
    expect(chip('BPC')).toBe(bpc)
  })
})

describe('UserBar account button', () => {
  it.each<[string, User | null, string, string]>([
    ['before the user record arrives', null, '?', 'Account'],
    ['a user without a name', { email: 'x@beispiel.de' }, '?', 'Account'],
    ['a named user', { name: 'demo' }, 'D', 'demo'],
    ['a name starting with a lower-case umlaut', { name: 'ömer' }, 'Ö', 'ömer'],
  ])('%s: avatar %s and %s', (_, user, initial, label) => {
    renderBar({ user })
    const button = accountButton()
    expect(button).toHaveTextContent(initial)
    expect(button).toHaveTextContent(label)
  })

  it.each<[string, Dashboard | null, User | null, string | null]>([
    ['the dashboard avatar first', { user: { avatar: 'avatars/d.png' } }, { avatar: 'avatars/u.png' }, 'avatars/d.png'],
    ['the user avatar when the dashboard has an empty one', { user: { avatar: '' } }, { avatar: 'avatars/u.png' }, 'avatars/u.png'],
    ['no picture without a path', null, { name: 'demo', avatar: '' }, null],
  ])('%s', (_, dashboard, user, path) => {
    const { container } = renderBar({ dashboard, user })
    const img = container.querySelector('button[aria-haspopup] img')
    expect(img?.getAttribute('src') ?? null).toBe(path === null ? null : `${BACKEND_ORIGIN}/${path}`)
  })

  it('shows the role badge of a staff user', () => {
    renderBar({ user: { name: 'chef', is_admin: true, is_gm: true } })
    expect(accountButton()).toHaveTextContent('Admin')
  })
})

describe('UserBar account menu', () => {
  it('opens while the pointer rests on the button and signs out', async () => {
    const { user, onLogout } = renderBar({
      user: { name: 'demo', email: 'demo@beispiel.de' },
      dashboard: { user: { wallet_xts_mop: 1500 } },
    })
    expect(screen.queryByRole('menu')).not.toBeInTheDocument()
    await user.hover(accountButton())
    const menu = screen.getByRole('menu')
    expect(menu).toHaveTextContent('demo')
    expect(menu).toHaveTextContent('demo@beispiel.de')
    expect(menu).toHaveTextContent('XTS (MoP)1.500')
    expect(menu).not.toHaveTextContent('BPC (Legion)')
    await user.click(screen.getByRole('menuitem', { name: 'Abmelden' }))
    expect(onLogout).toHaveBeenCalledOnce()
  })

  it('names an unknown user and shows no balance rows without balances', async () => {
    const { user } = renderBar()
    await user.hover(accountButton())
    const menu = screen.getByRole('menu')
    expect(menu).toHaveTextContent('Unbekannt')
    expect(menu).not.toHaveTextContent('XTS (MoP)')
  })

  it('closes when the pointer leaves', async () => {
    const { user } = renderBar({ user: { name: 'demo' } })
    await user.hover(accountButton())
    expect(screen.getByRole('menu')).toBeInTheDocument()
    await user.unhover(accountButton())
    expect(screen.queryByRole('menu')).not.toBeInTheDocument()
  })
})

describe('UserBar achievements button', () => {
  it.each<[string, UserBarProps['activeItem'], boolean]>([
    ['idle', 'Spiele', false],
    ['active', 'Achievements', true],
  ])('%s', async (_, activeItem, active) => {
    const { user, setActiveItem } = renderBar({ activeItem })
    const button = screen.getByRole('button', { name: 'Erfolge' })
    expect(button).toHaveAttribute('title', 'Erfolge')
    expect(button.classList.contains('text-[#4ade80]')).toBe(active)
    await user.click(button)
    expect(setActiveItem).toHaveBeenCalledWith('Achievements')
  })
})

describe('HeroBanner', () => {
  it('shows the word-mark and both games', () => {
    render(<HeroBanner />)
    expect(screen.getByRole('img', { name: 'QUINTARA' })).toBeInTheDocument()
    expect(screen.getByText('Mists of Pandaria')).toBeInTheDocument()
    expect(screen.getByText('×')).toBeInTheDocument()
    expect(screen.getByText('Legion')).toBeInTheDocument()
  })
})
