import { fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { User } from '../../lib/user'
import { installFakeInternals } from '../../test/fakeInternals'
import { NAV_ITEMS, type ActiveNav } from './navItems'
import { TitleBar, type TitleBarProps } from './TitleBar'

function renderBar(props: Partial<TitleBarProps> = {}) {
  const all: TitleBarProps = {
    activeNav: 'Spiele',
    setActiveNav: vi.fn(),
    onOpenSettings: vi.fn(),
    user: null,
    ...props,
  }
  const view = render(<TitleBar {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const WINDOW_COMMANDS = {
  'plugin:window|minimize': null,
  'plugin:window|close': null,
  'plugin:window|start_dragging': null,
  'plugin:window|internal_toggle_maximize': null,
}

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('TitleBar navigation', () => {
  it('shows the six entries in order, then no staff button for a plain user', () => {
    renderBar({ user: { name: 'demo' } })
    const nav = screen.getByRole('navigation')
    expect(within(nav).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Startseite',
      'Community',
      'Shop',
      'Vote',
      'Events',
      'Support',
    ])
  })

  it.each(NAV_ITEMS.map((item) => [item.label, item.key] as const))('a press on %s sets %s', async (label, key) => {
    const { user, setActiveNav } = renderBar()
    await user.click(screen.getByRole('button', { name: label }))
    expect(setActiveNav).toHaveBeenCalledWith(key)
  })

  it.each<[ActiveNav, string | null]>([
    ['Spiele', 'Startseite'],
    ['Shop', 'Shop'],
    ['Vote', 'Vote'],
    ['Achievements', null],
  ])('marks the active entry for %s', (activeNav, label) => {
    renderBar({ activeNav })
    const current = screen.queryAllByRole('button', { current: 'page' })
    expect(current.map((b) => b.textContent)).toEqual(label === null ? [] : [label])
    if (label !== null) expect(current[0]).toHaveClass('text-white', 'border-[#4ade80]')
  })

  it.each<[string, number | undefined, ActiveNav, string | null, boolean]>([
    ['no count by default', undefined, 'Spiele', null, false],
    ['no counter for 0', 0, 'Spiele', null, false],
    ['3 while another view is active: counter and a green star', 3, 'Spiele', '3', true],
    ['3 while the vote view is active: counter, no green star', 3, 'Vote', '3', false],
  ])('vote counter: %s', (_, voteCount, activeNav, counter, greenStar) => {
    renderBar({ voteCount, activeNav })
    const vote = screen.getByRole('button', { name: /^Vote/ })
    expect(screen.queryByTestId('vote-count')?.textContent ?? null).toBe(counter)
    expect(vote.querySelector('svg')?.classList.contains('text-[#4ade80]')).toBe(greenStar)
  })

  it.each<[string, User | null, boolean]>([
    ['no user yet', null, false],
    ['a user without a role', { name: 'demo' }, false],
    ['a supporter', { is_support: true }, true],
    ['a gamemaster', { is_gm: 1 }, true],
    ['an admin', { is_admin: true }, true],
  ])('the GM Panel button for %s: %s', (_, user, shown) => {
    renderBar({ user })
    expect(screen.queryByRole('button', { name: 'GM Panel' }) !== null).toBe(shown)
  })

  it('GM Panel sets its view and is fuchsia while active', async () => {
    const { user, setActiveNav, rerender } = renderBar({ user: { is_gm: true } })
    await user.click(screen.getByRole('button', { name: 'GM Panel' }))
    expect(setActiveNav).toHaveBeenCalledWith('GM Panel')
    rerender(<TitleBar activeNav="GM Panel" setActiveNav={setActiveNav} onOpenSettings={vi.fn()} user={{ is_gm: true }} />)
    expect(screen.getByRole('button', { name: 'GM Panel' })).toHaveClass('text-[#f0abfc]', 'border-[#e879f9]')
  })

  it('the gear opens the settings', async () => {
    const { user, onOpenSettings } = renderBar()
    await user.click(screen.getByRole('button', { name: 'Einstellungen' }))
    expect(onOpenSettings).toHaveBeenCalledOnce()
  })
})

describe('TitleBar window controls', () => {
  it.each([
    ['Minimieren', 'plugin:window|minimize'],
    ['Schließen', 'plugin:window|close'],
  ])('%s calls %s for window main', async (name, command) => {
    const fake = installFakeInternals(WINDOW_COMMANDS)
    const { user } = renderBar()
    await user.click(screen.getByRole('button', { name }))
    await waitFor(() => expect(fake.callsTo(command)).toEqual([{ label: 'main' }]))
  })

  it.each([
    ['Minimieren', 'plugin:window|minimize', 'Window minimize failed: not allowed'],
    ['Schließen', 'plugin:window|close', 'Window close failed: not allowed'],
  ])('a failed %s shows nothing and writes a console line', async (name, command, line) => {
    installFakeInternals({
      [command]: () => {
        throw 'not allowed'
      },
    })
    const { user, container } = renderBar()
    const before = container.innerHTML
    await user.click(screen.getByRole('button', { name }))
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith(line))
    expect(container.innerHTML).toBe(before)
  })

  it.each<[string, (bar: HTMLElement) => HTMLElement, number, number, string | null]>([
    ['a press on the bar itself drags', (bar) => bar, 0, 1, 'plugin:window|start_dragging'],
    ['a double press on the bar toggles maximize', (bar) => bar, 0, 2, 'plugin:window|internal_toggle_maximize'],
    ['a right press does nothing', (bar) => bar, 2, 1, null],
    ['a press on the emblem does not drag', () => screen.getByRole('img', { name: 'QUINTARA' }), 0, 1, null],
    ['a press on the navigation does not drag', () => screen.getByRole('navigation'), 0, 1, null],
    ['a press on an entry does not drag', () => screen.getByRole('button', { name: 'Shop' }), 0, 1, null],
    ['a press on the gear does not drag', () => screen.getByRole('button', { name: 'Einstellungen' }), 0, 1, null],
  ])('%s', async (_, target, button, detail, command) => {
    const fake = installFakeInternals(WINDOW_COMMANDS)
    const { container } = renderBar()
    const bar = container.firstElementChild as HTMLElement
    fireEvent.mouseDown(target(bar), { button, detail })
    await new Promise((resolve) => setTimeout(resolve, 0))
    const windowCalls = fake.calls.map((c) => c.cmd)
    expect(windowCalls).toEqual(command === null ? [] : [command])
  })
})
