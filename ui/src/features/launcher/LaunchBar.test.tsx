import { act, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import type { RealmCheck } from './commands'
import { LaunchBar, type LaunchBarProps } from './LaunchBar'
import { initialRealms, type RealmMap } from './realms'
import { deferred, installFakeNative, quietConsole, type StoreFiles } from './testing/fakeNative'
import { FAILURE_TEXT_MS } from './useBriefText'

const MOP_PATH = 'D:\\WoW_MoP\\Wow.exe'
const LEGION_PATH = '/games/legion/Wow.exe'
const MOP_HOST = 'mop.quintara.test'

const good = (expected = MOP_HOST): RealmCheck => ({ found: true, value: expected, is_correct: true, expected })
const wrong = (expected = MOP_HOST): RealmCheck => ({ found: true, value: 'old.example', is_correct: false, expected })
const missing = (expected = MOP_HOST): RealmCheck => ({ found: false, value: null, is_correct: false, expected })

type CheckAnswer = RealmCheck | { reject: string }

/** The bar over a fake native side: stored paths, realm checks per client and a recording launch. */
function setup({
  paths = {},
  checks = {},
  props = {},
}: {
  paths?: { mop_path?: unknown; legion_path?: unknown }
  checks?: { mop?: CheckAnswer; legion?: CheckAnswer }
  props?: Partial<LaunchBarProps>
} = {}) {
  const files: StoreFiles = { 'settings.json': { ...paths } }
  const native = installFakeNative(files, {
    check_realmlist: ({ realmType }: { realmType: 'mop' | 'legion' }) => {
      const answer = checks[realmType] ?? good()
      if ('reject' in answer) throw answer.reject
      return answer
    },
    launch_client: null,
  })
  const handlers = { onOpenSettings: vi.fn(), onOpenDownload: vi.fn() }
  const allProps: LaunchBarProps = {
    realms: initialRealms(),
    downloadRunning: false,
    downloadPct: 0,
    refreshKey: 0,
    checkStatus: 'checking',
    ...handlers,
    ...props,
  }
  const view = render(<LaunchBar {...allProps} />)
  const rerender = (more: Partial<LaunchBarProps>) => view.rerender(<LaunchBar {...allProps} {...more} />)
  return { native, files, ...handlers, rerender, user: userEvent.setup() }
}

const playButton = (label: 'MoP' | 'Legion') => screen.getByRole('button', { name: `${label} Spielen` })

/** Waits until the bar has read both stored paths. */
async function pathsRead(native: ReturnType<typeof setup>['native']) {
  await waitFor(() => expect(native.callsTo('plugin:store|get')).toHaveLength(2))
  await act(async () => {})
}

/** Waits until the bar has read the paths and received every realm check it asked for. */
async function loaded(native: ReturnType<typeof setup>['native'], checks: number) {
  await waitFor(() => expect(native.callsTo('check_realmlist')).toHaveLength(checks))
  await act(async () => {})
}

describe('LaunchBar play buttons', () => {
  it.each<[string, { mop_path?: unknown }, CheckAnswer | undefined, 'hint-no-path' | 'hint-wrong-realm' | 'launch', boolean]>([
    ['no stored path', {}, undefined, 'hint-no-path', true],
    ['an empty stored path', { mop_path: '' }, undefined, 'hint-no-path', true],
    ['a stored value that is not a text', { mop_path: 42 }, undefined, 'hint-no-path', true],
    ['a realm line that is wrong', { mop_path: MOP_PATH }, wrong(), 'hint-wrong-realm', true],
    ['no realm line', { mop_path: MOP_PATH }, missing(), 'hint-wrong-realm', true],
    ['a realm check that failed', { mop_path: MOP_PATH }, { reject: 'Ungültiger Client-Pfad' }, 'launch', false],
    ['a correct realm line', { mop_path: MOP_PATH }, good(), 'launch', false],
  ])('with %s', async (_name, paths, check, expected, dimmed) => {
    const spy = quietConsole()
    const { native, user } = setup({ paths, checks: check ? { mop: check } : {} })
    await loaded(native, paths.mop_path === MOP_PATH ? 1 : 0)
    expect(playButton('MoP')).toHaveAttribute('data-dimmed', String(dimmed))

    await user.click(playButton('MoP'))
    if (expected === 'launch') {
      await waitFor(() => expect(native.callsTo('launch_client')).toEqual([{ path: MOP_PATH }]))
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
    } else {
      expect(native.callsTo('launch_client')).toHaveLength(0)
      const hint = screen.getByRole('dialog')
      if (expected === 'hint-no-path') {
        expect(hint).toHaveTextContent('Um MoP zu spielen, brauchst du den Client.')
        expect(within(hint).getByRole('button', { name: 'Herunterladen' })).toBeInTheDocument()
        expect(within(hint).getByRole('button', { name: 'Hab schon einen Client' })).toBeInTheDocument()
      } else {
        expect(hint).toHaveTextContent(`Realmlist ist nicht richtig gesetzt. Bitte auf ${MOP_HOST} ändern.`)
        expect(within(hint).getByText(MOP_HOST).tagName).toBe('B')
        expect(within(hint).getByRole('button', { name: 'In Einstellungen korrigieren' })).toBeInTheDocument()
      }
    }
    if (check !== undefined && 'reject' in check) {
      expect(spy).toHaveBeenCalledWith('MoP realmlist check failed: Ungültiger Client-Pfad')
    }
  })

  it('checks each stored path with its realm type, MoP first, and passes the paths unchanged', async () => {
    const { native } = setup({ paths: { mop_path: MOP_PATH, legion_path: LEGION_PATH } })
    await loaded(native, 2)
    expect(native.callsTo('check_realmlist')).toEqual([
      { clientPath: MOP_PATH, realmType: 'mop' },
      { clientPath: LEGION_PATH, realmType: 'legion' },
    ])
  })

  it('names Legion in its hint and starts Legion with its own path', async () => {
    const { native, user } = setup({ paths: { legion_path: LEGION_PATH } })
    await loaded(native, 1)
    await user.click(playButton('MoP'))
    expect(screen.getByRole('dialog')).toHaveTextContent('Um MoP zu spielen')
    await user.click(playButton('Legion'))
    await waitFor(() => expect(native.callsTo('launch_client')).toEqual([{ path: LEGION_PATH }]))
  })

  it.each<[string, unknown, string]>([
    ['a folder', "Konnte '/spiele/MoP' nicht starten: Permission denied (os error 13)", "Konnte '/spiele/MoP' nicht starten: Permission denied (os error 13)"],
    ['a missing file', "Konnte '/x/Wow.exe' nicht starten: No such file or directory (os error 2)", "Konnte '/x/Wow.exe' nicht starten: No such file or directory (os error 2)"],
    ['a rejection that is not a text', { code: 5 }, '{"code":5}'],
  ])('shows why a start of %s failed above its button for a while, and logs it', async (_name, reason, text) => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    try {
      const spy = quietConsole()
      const { native, user } = setup({ paths: { mop_path: MOP_PATH, legion_path: LEGION_PATH } })
      native.answer({
        launch_client: ({ path }: { path: string }) => {
          if (path === MOP_PATH) throw reason
          return null
        },
      })
      await loaded(native, 2)
      await user.click(playButton('MoP'))
      const alert = await screen.findByRole('alert')
      expect(alert).toHaveTextContent(text)
      expect(playButton('MoP').parentElement).toContainElement(alert)
      expect(spy).toHaveBeenCalledWith(`MoP launch failed: ${text}`)
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument()

      // A start of the other client leaves it; it goes after its time.
      await user.click(playButton('Legion'))
      await waitFor(() => expect(native.callsTo('launch_client')).toHaveLength(2))
      expect(screen.getByRole('alert')).toHaveTextContent(text)
      await act(async () => vi.advanceTimersByTime(FAILURE_TEXT_MS))
      expect(screen.queryByRole('alert')).not.toBeInTheDocument()
    } finally {
      vi.useRealTimers()
    }
  })

  /** A bar with a MoP path whose starts answer when the test settles them, in the order of the presses. */
  async function pressesAnsweredLater() {
    quietConsole()
    const bar = setup({ paths: { mop_path: MOP_PATH } })
    const answers = [deferred<null>(), deferred<null>()]
    bar.native.answer({ launch_client: () => answers[bar.native.callsTo('launch_client').length - 1].promise })
    await loaded(bar.native, 1)
    return { ...bar, answers }
  }

  it('a new press removes the failure at once, and its own good answer shows none', async () => {
    const { user, answers } = await pressesAnsweredLater()
    await user.click(playButton('MoP'))
    await act(async () => answers[0].reject('erster Fehler'))
    expect(await screen.findByRole('alert')).toHaveTextContent('erster Fehler')

    await user.click(playButton('MoP'))
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
    await act(async () => answers[1].resolve(null))
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })

  it('a failure answered after a newer press shows nothing; the newer one shows its own', async () => {
    const { user, answers } = await pressesAnsweredLater()
    await user.click(playButton('MoP'))
    await user.click(playButton('MoP'))
    await act(async () => answers[0].reject('alter Fehler'))
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
    await act(async () => answers[1].reject('neuer Fehler'))
    expect(await screen.findByRole('alert')).toHaveTextContent('neuer Fehler')
  })
})

describe('LaunchBar hint', () => {
  async function withMopHint(legion: { legion_path?: string } = {}) {
    const bar = setup({ paths: { ...legion } })
    await loaded(bar.native, legion.legion_path ? 1 : 0)
    await bar.user.click(playButton('MoP'))
    expect(screen.getByRole('dialog')).toHaveTextContent('Um MoP')
    return bar
  }

  it.each([
    ['Herunterladen', 'download'],
    ['Hab schon einen Client', 'settings'],
  ])('%s calls its action and closes the hint', async (label, action) => {
    const { user, onOpenDownload, onOpenSettings } = await withMopHint()
    await user.click(screen.getByRole('button', { name: label }))
    if (action === 'download') {
      expect(onOpenDownload).toHaveBeenCalledWith('mop')
      expect(onOpenSettings).not.toHaveBeenCalled()
    } else {
      expect(onOpenSettings).toHaveBeenCalledOnce()
      expect(onOpenDownload).not.toHaveBeenCalled()
    }
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
  })

  it('"In Einstellungen korrigieren" opens the settings and closes the hint', async () => {
    const { native, user, onOpenSettings } = setup({ paths: { mop_path: MOP_PATH }, checks: { mop: wrong() } })
    await loaded(native, 1)
    await user.click(playButton('MoP'))
    await user.click(screen.getByRole('button', { name: 'In Einstellungen korrigieren' }))
    expect(onOpenSettings).toHaveBeenCalledOnce()
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
  })

  it.each([
    ['the realm status group', () => screen.getByText('Nebelgrund')],
    ['the settings button', () => screen.getByRole('button', { name: 'Einstellungen' })],
    ['the download button', () => screen.getByRole('button', { name: 'Client herunterladen' })],
    ['the page outside the bar', () => document.body],
  ])('closes when %s is pressed', async (_name, target) => {
    const { user } = await withMopHint()
    await user.click(target())
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
  })

  it.each([0, 1, 2])('closes on a press of mouse button %i outside the play group', async (button) => {
    await withMopHint()
    act(() => {
      screen.getByText('Veltharion').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }))
    })
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
  })

  it('stays open while another client starts from the play group', async () => {
    const { native, user } = await withMopHint({ legion_path: LEGION_PATH })
    await user.click(playButton('Legion'))
    await waitFor(() => expect(native.callsTo('launch_client')).toEqual([{ path: LEGION_PATH }]))
    expect(screen.getByRole('dialog')).toHaveTextContent('Um MoP')
  })

  it('is replaced by the hint of the other client', async () => {
    const { user } = await withMopHint()
    await user.click(playButton('Legion'))
    expect(screen.getAllByRole('dialog')).toHaveLength(1)
    expect(screen.getByRole('dialog')).toHaveTextContent('Um Legion zu spielen')
  })

  it('stays open when the hint text itself is pressed', async () => {
    const { user } = await withMopHint()
    await user.click(screen.getByText(/brauchst du den Client/))
    expect(screen.getByRole('dialog')).toBeInTheDocument()
  })
})

describe('LaunchBar refresh', () => {
  it('reads the paths and checks again when refreshKey changes', async () => {
    const { native, files, rerender, user } = setup({ paths: { mop_path: MOP_PATH }, checks: { mop: wrong() } })
    await loaded(native, 1)
    expect(playButton('MoP')).toHaveAttribute('data-dimmed', 'true')

    files['settings.json'].mop_path = ''
    rerender({ refreshKey: 1 })
    await waitFor(() => expect(native.callsTo('plugin:store|load')).toHaveLength(2))
    await act(async () => {})
    expect(native.callsTo('check_realmlist')).toHaveLength(1)
    // The empty path dropped the old check: the press asks for a client instead of the realm fix.
    await user.click(playButton('MoP'))
    expect(screen.getByRole('dialog')).toHaveTextContent('Um MoP zu spielen')

    files['settings.json'].mop_path = MOP_PATH
    native.answer({ check_realmlist: good() })
    rerender({ refreshKey: 2 })
    await loaded(native, 2)
    expect(playButton('MoP')).toHaveAttribute('data-dimmed', 'false')
  })

  it('keeps paths and checks when the store cannot be read', async () => {
    const spy = quietConsole()
    const { native, rerender } = setup({ paths: { mop_path: MOP_PATH } })
    await loaded(native, 1)
    native.store.fail('get', 'store unreadable')
    rerender({ refreshKey: 1 })
    await waitFor(() => expect(spy).toHaveBeenCalledWith('Path load failed: store unreadable'))
    expect(playButton('MoP')).toHaveAttribute('data-dimmed', 'false')
    expect(native.callsTo('check_realmlist')).toHaveLength(1)
  })
})

describe('LaunchBar realm status', () => {
  const hoverText = async (user: ReturnType<typeof userEvent.setup>, name: string) => {
    await user.hover(screen.getByText(name))
    return screen.getByRole('tooltip').textContent
  }

  it.each<[string, RealmMap | undefined, string, boolean, string]>([
    ['before the first reply', initialRealms(), 'Nebelgrund', false, 'Offline'],
    ['an online realm', { mop_nebelgrund: { name: 'x', is_online: true, players_online: 1234 } }, 'Nebelgrund', true, '1.234 Spieler online'],
    ['a large count', { legion_veltharion: { name: 'x', is_online: true, players_online: 1234567 } }, 'Veltharion', true, '1.234.567 Spieler online'],
    ['an online realm without a count', { legion_veltharion: { is_online: true } as never }, 'Veltharion', true, '0 Spieler online'],
    ['an offline realm', { mop_wolkenbruecke: { name: 'x', is_online: false, players_online: 9 } }, 'Wolkenbrücke', false, 'Offline'],
    ['a realm missing from the reply', { mop_nebelgrund: { name: 'x', is_online: true, players_online: 1 } }, 'Wolkenbrücke', false, 'Offline'],
    ['no map at all', undefined, 'Veltharion', false, 'Offline'],
  ])('%s', async (_name, realms, name, online, tooltip) => {
    const { native, user } = setup({ props: { realms } })
    await pathsRead(native)
    const cell = screen.getByText(name).parentElement!
    expect(within(cell).getByText('', { selector: '[data-online]' })).toHaveAttribute('data-online', String(online))
    expect(screen.queryByRole('tooltip')).not.toBeInTheDocument()
    expect(await hoverText(user, name)).toBe(tooltip)
    await user.unhover(screen.getByText(name))
    expect(screen.queryByRole('tooltip')).not.toBeInTheDocument()
  })

  it('lists the realms in their order', async () => {
    const { native } = setup()
    await pathsRead(native)
    const names = screen.getAllByText(/^(Nebelgrund|Wolkenbrücke|Veltharion)$/).map((el) => el.textContent)
    expect(names).toEqual(['Nebelgrund', 'Wolkenbrücke', 'Veltharion'])
  })
})

describe('LaunchBar buttons', () => {
  it.each([
    [45.5, '46%'],
    [100.4, '100%'],
    [103, '103%'],
    [0, '0%'],
  ])('shows a running download at %s as %s', async (pct, shown) => {
    const { native, user, onOpenDownload } = setup({ props: { downloadRunning: true, downloadPct: pct } })
    await pathsRead(native)
    const button = screen.getByTitle(`Download läuft (${shown})`)
    expect(button).toHaveTextContent(shown)
    await user.click(button)
    expect(onOpenDownload).toHaveBeenCalledWith(null)
  })

  it('opens the download dialog without a preset while idle', async () => {
    const { native, user, onOpenDownload } = setup()
    await pathsRead(native)
    await user.click(screen.getByTitle('Client herunterladen'))
    expect(onOpenDownload).toHaveBeenCalledWith(null)
  })

  it('opens the settings', async () => {
    const { native, user, onOpenSettings } = setup()
    await pathsRead(native)
    await user.click(screen.getByRole('button', { name: 'Einstellungen' }))
    expect(onOpenSettings).toHaveBeenCalledOnce()
  })

  it.each([
    ['up-to-date', true],
    ['checking', false],
    ['update-available', false],
    ['error', false],
    [undefined, false],
  ] as const)('with the update check %s the up-to-date note shows: %s', async (checkStatus, shown) => {
    const { native } = setup({ props: { checkStatus } })
    await pathsRead(native)
    expect(screen.queryByText('Hub ist auf aktuellem Stand') !== null).toBe(shown)
  })
})
