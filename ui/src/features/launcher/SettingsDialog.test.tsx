import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { RealmCheck } from './commands'
import { SAVED_LABEL_MS, SettingsDialog } from './SettingsDialog'
import { deferred, installFakeNative, quietConsole, type StoreFiles } from './testing/fakeNative'
import { FAILURE_TEXT_MS } from './useBriefText'

const MOP_PATH = 'D:\\WoW_MoP\\Wow.exe'
const LEGION_PATH = 'D:\\WoW_Legion\\Wow.exe'
const MOP_HOST = 'mop.quintara.test'
const LEGION_HOST = 'legion.quintara.test'

const good = (expected: string): RealmCheck => ({ found: true, value: expected, is_correct: true, expected })
const wrong = (expected: string): RealmCheck => ({ found: true, value: 'logon.old.example', is_correct: false, expected })
const missing = (expected: string): RealmCheck => ({ found: false, value: null, is_correct: false, expected })

function setup(stored: Record<string, unknown> | null, checks: Record<string, RealmCheck> = {}) {
  const files: StoreFiles = stored === null ? {} : { 'settings.json': { ...stored } }
  const native = installFakeNative(files, {
    check_realmlist: ({ realmType }: { realmType: string }) =>
      checks[realmType] ?? good(realmType === 'legion' ? LEGION_HOST : MOP_HOST),
    fix_realmlist: null,
  })
  const onClose = vi.fn()
  const onSaved = vi.fn()
  render(<SettingsDialog onClose={onClose} onSaved={onSaved} />)
  return { native, files, onClose, onSaved, user: userEvent.setup() }
}

const mopField = () => screen.getByLabelText('🐼 Mists of Pandaria – Client Pfad')
const legionField = () => screen.getByLabelText('⚔️ Legion – Client Pfad')

async function opened(native: ReturnType<typeof setup>['native'], checks: number) {
  await waitFor(() => expect(native.callsTo('plugin:store|get')).toHaveLength(2))
  await waitFor(() => expect(native.callsTo('check_realmlist')).toHaveLength(checks))
  await act(async () => {})
}

afterEach(() => {
  vi.useRealTimers()
})

describe('SettingsDialog opening', () => {
  it('starts empty on a first start, with the placeholders and no status rows', async () => {
    const { native } = setup(null)
    await opened(native, 0)
    expect(mopField()).toHaveValue('')
    expect(mopField()).toHaveAttribute('placeholder', 'z.B. D:\\WoW_MoP\\Wow.exe')
    expect(legionField()).toHaveAttribute('placeholder', 'z.B. D:\\WoW_Legion\\Wow.exe')
    expect(screen.queryByText(/Realmlist korrekt|Falsch gesetzt|Nicht gefunden/)).not.toBeInTheDocument()
    expect(native.callsTo('plugin:store|load')[0]).toEqual({ path: 'settings.json', options: { autoSave: true } })
  })

  it('fills the fields from the store and checks both paths, MoP first', async () => {
    const { native } = setup({ mop_path: MOP_PATH, legion_path: LEGION_PATH })
    await opened(native, 2)
    expect(mopField()).toHaveValue(MOP_PATH)
    expect(legionField()).toHaveValue(LEGION_PATH)
    expect(native.callsTo('check_realmlist')).toEqual([
      { clientPath: MOP_PATH, realmType: 'mop' },
      { clientPath: LEGION_PATH, realmType: 'legion' },
    ])
    expect(screen.getByText(`Realmlist korrekt (${MOP_HOST})`)).toBeInTheDocument()
    expect(screen.getByText(`Realmlist korrekt (${LEGION_HOST})`)).toBeInTheDocument()
  })

  it('writes a failed load to the console and leaves the fields empty', async () => {
    const spy = quietConsole()
    const files: StoreFiles = {}
    const native = installFakeNative(files)
    native.store.fail('load', 'store broken')
    render(<SettingsDialog onClose={vi.fn()} onSaved={vi.fn()} />)
    await waitFor(() => expect(spy).toHaveBeenCalledWith('Settings load failed: store broken'))
    expect(mopField()).toHaveValue('')
    expect(mopField()).toBeEnabled()
    expect(screen.getByRole('button', { name: 'Speichern' })).toBeEnabled()
  })

  it('writes a failed check to the console and shows no row for it', async () => {
    const spy = quietConsole()
    const native = installFakeNative(
      { 'settings.json': { mop_path: MOP_PATH, legion_path: LEGION_PATH } },
      {
        check_realmlist: ({ realmType }: { realmType: string }) => {
          if (realmType === 'legion') throw 'Zugriff verweigert (os error 5)'
          return good(MOP_HOST)
        },
      },
    )
    render(<SettingsDialog onClose={vi.fn()} onSaved={vi.fn()} />)
    await waitFor(() => expect(spy).toHaveBeenCalledWith('Legion realmlist check failed: Zugriff verweigert (os error 5)'))
    expect(native.callsTo('check_realmlist')).toHaveLength(2)
    expect(screen.getAllByText(/Realmlist korrekt/)).toHaveLength(1)
  })
})

describe('RealmStatusRow in the dialog', () => {
  it.each<[string, RealmCheck, string, boolean]>([
    ['a correct line', good(MOP_HOST), `Realmlist korrekt (${MOP_HOST})`, false],
    ['a wrong line', wrong(MOP_HOST), 'Falsch gesetzt (logon.old.example)', true],
    ['an empty value', { found: true, value: '', is_correct: false, expected: MOP_HOST }, 'Falsch gesetzt ()', true],
    ['no line', missing(MOP_HOST), 'Nicht gefunden', true],
  ])('shows %s', async (_name, check, text, fixable) => {
    const { native } = setup({ mop_path: MOP_PATH }, { mop: check })
    await opened(native, 1)
    expect(screen.getByText(text)).toBeInTheDocument()
    expect(screen.queryByRole('button', { name: `Auf ${MOP_HOST} setzen` }) !== null).toBe(fixable)
  })

  it('fixes the realm line, checks again and reports onSaved', async () => {
    const { native, user, onSaved } = setup({ mop_path: MOP_PATH }, { mop: missing(MOP_HOST) })
    await opened(native, 1)
    const fix = deferred<null>()
    native.answer({ fix_realmlist: () => fix.promise })

    await user.click(screen.getByRole('button', { name: `Auf ${MOP_HOST} setzen` }))
    expect(screen.getByRole('button', { name: `Auf ${MOP_HOST} setzen` })).toBeDisabled()
    expect(native.callsTo('fix_realmlist')).toEqual([{ clientPath: MOP_PATH, realmType: 'mop' }])

    native.answer({ check_realmlist: good(MOP_HOST) })
    await act(async () => fix.resolve(null))
    await waitFor(() => expect(screen.getByText(`Realmlist korrekt (${MOP_HOST})`)).toBeInTheDocument())
    expect(screen.queryByRole('button', { name: /setzen/ })).not.toBeInTheDocument()
    expect(native.callsTo('check_realmlist')).toHaveLength(2)
    expect(onSaved).toHaveBeenCalledOnce()
  })

  it('fixes the path the field holds now, saved or not, and checks the current texts', async () => {
    const { native, user } = setup({ mop_path: MOP_PATH }, { mop: wrong(MOP_HOST) })
    await opened(native, 1)
    await user.clear(mopField())
    await user.type(mopField(), 'E:\\Other\\Wow.exe')
    // Typing neither checks nor clears the row.
    expect(screen.getByText('Falsch gesetzt (logon.old.example)')).toBeInTheDocument()
    expect(native.callsTo('check_realmlist')).toHaveLength(1)

    await user.click(screen.getByRole('button', { name: `Auf ${MOP_HOST} setzen` }))
    await waitFor(() => expect(native.callsTo('check_realmlist')).toHaveLength(2))
    expect(native.callsTo('fix_realmlist')).toEqual([{ clientPath: 'E:\\Other\\Wow.exe', realmType: 'mop' }])
    expect(native.callsTo('check_realmlist')[1]).toEqual({ clientPath: 'E:\\Other\\Wow.exe', realmType: 'mop' })
  })

  it.each([
    ['a folder that cannot be written', 'Permission denied (os error 13)'],
    ['a full disk', 'No space left on device (os error 28)'],
  ])('after a failed fix (%s): shows why under the row for a while, re-enables the button, keeps the status', async (_name, reason) => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    const spy = quietConsole()
    const { native, user, onSaved } = setup({ legion_path: LEGION_PATH }, { legion: wrong(LEGION_HOST) })
    await opened(native, 1)
    native.answer({
      fix_realmlist: () => {
        throw reason
      },
    })
    const fixButton = () => screen.getByRole('button', { name: `Auf ${LEGION_HOST} setzen` })
    await user.click(fixButton())
    await waitFor(() => expect(spy).toHaveBeenCalledWith(`Realmlist fix failed: ${reason}`))
    expect(await screen.findByRole('alert')).toHaveTextContent(reason)
    expect(fixButton()).toBeEnabled()
    expect(screen.getByText('Falsch gesetzt (logon.old.example)')).toBeInTheDocument()
    expect(native.callsTo('check_realmlist')).toHaveLength(1)
    expect(onSaved).not.toHaveBeenCalled()

    await act(async () => vi.advanceTimersByTime(FAILURE_TEXT_MS))
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()

    // A press that succeeds takes a text still shown away at once.
    await user.click(fixButton())
    expect(await screen.findByRole('alert')).toHaveTextContent(reason)
    const fix = deferred<null>()
    native.answer({ fix_realmlist: () => fix.promise })
    await user.click(fixButton())
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
    await act(async () => fix.resolve(null))
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })

  it('hides the row while its field is empty', async () => {
    const { native, user } = setup({ mop_path: MOP_PATH }, { mop: wrong(MOP_HOST) })
    await opened(native, 1)
    await user.clear(mopField())
    expect(screen.queryByText(/Falsch gesetzt/)).not.toBeInTheDocument()
    await user.type(mopField(), 'x')
    expect(screen.getByText(/Falsch gesetzt/)).toBeInTheDocument()
  })
})

describe('SettingsDialog client path that names a folder', () => {
  const FOLDER = '/spiele/MoP'
  const FILE = '/spiele/MoP/Wow.exe'
  const FOLDER_NOTE = 'Dieser Pfad ist ein Ordner, keine Datei. Bitte die Wow.exe darin wählen.'

  /** launch_client as the system answers a path that ends in a slash: by what the path names. */
  function fileSystem(native: ReturnType<typeof setup>['native']) {
    native.answer({
      launch_client: ({ path }: { path: string }) => {
        const named = path.replace(/\/$/, '')
        const reason =
          named === FOLDER ? 'Permission denied (os error 13)' : named === FILE ? 'Not a directory (os error 20)' : 'No such file or directory (os error 2)'
        throw `Konnte '${path}' nicht starten: ${reason}`
      },
    })
  }

  it.each<[string, string, boolean]>([
    ['a folder', FOLDER, true],
    ['a folder written with a slash at its end', `${FOLDER}/`, true],
    ['the executable', FILE, false],
    ['a path that does not exist', '/nirgends/Wow.exe', false],
  ])('a stored path that names %s (%s) says so: %s', async (_name, stored, shown) => {
    const { native } = setup(null)
    fileSystem(native)
    native.store.files['settings.json'] = { mop_path: stored }
    await opened(native, 1)
    await waitFor(() => expect(native.callsTo('launch_client').length).toBeGreaterThan(0))
    await act(async () => {})
    expect(native.callsTo('launch_client').every(({ path }: { path: string }) => path.endsWith('/'))).toBe(true)
    expect(screen.queryByText(FOLDER_NOTE) !== null).toBe(shown)
  })

  it('says so after a save of a folder, and no more once the field holds another text', async () => {
    const { native, user } = setup({})
    fileSystem(native)
    await opened(native, 0)
    await user.type(mopField(), FOLDER)
    expect(screen.queryByText(FOLDER_NOTE)).not.toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: /Speichern/ }))
    expect(await screen.findByText(FOLDER_NOTE)).toBeInTheDocument()
    await user.type(mopField(), '/Wow.exe')
    expect(screen.queryByText(FOLDER_NOTE)).not.toBeInTheDocument()
  })
})

describe('SettingsDialog saving', () => {
  it('stores both texts, empty ones included, checks the non-empty ones and reports onSaved', async () => {
    const { native, files, user, onSaved } = setup({ mop_path: MOP_PATH, legion_path: LEGION_PATH })
    await opened(native, 2)
    await user.clear(mopField())
    await user.clear(legionField())
    await user.type(legionField(), 'F:\\Legion\\Wow.exe')
    await user.click(screen.getByRole('button', { name: 'Speichern' }))

    expect(await screen.findByRole('button', { name: 'Gespeichert! ✓' })).toBeInTheDocument()
    expect(files['settings.json']).toEqual({ mop_path: '', legion_path: 'F:\\Legion\\Wow.exe' })
    expect(native.callsTo('plugin:store|save')).toHaveLength(1)
    expect(onSaved).toHaveBeenCalledOnce()
    await waitFor(() => expect(native.callsTo('check_realmlist')).toHaveLength(3))
    expect(native.callsTo('check_realmlist')[2]).toEqual({ clientPath: 'F:\\Legion\\Wow.exe', realmType: 'legion' })
  })

  it('on a first start, a save without changes sets no key and saves the file', async () => {
    const { native, files, user } = setup(null)
    await opened(native, 0)
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await screen.findByRole('button', { name: 'Gespeichert! ✓' })
    expect(files['settings.json']).toEqual({})
    expect(native.callsTo('plugin:store|set')).toHaveLength(0)
    expect(native.callsTo('plugin:store|save')).toHaveLength(1)
    expect(native.callsTo('check_realmlist')).toHaveLength(0)
  })

  it('keeps the fields, the pickers and "Speichern" unusable until the read has answered', async () => {
    const files: StoreFiles = { 'settings.json': { mop_path: MOP_PATH, legion_path: LEGION_PATH } }
    const native = installFakeNative(files, { check_realmlist: good(MOP_HOST) })
    const read = deferred<void>()
    const get = native.store.commands['plugin:store|get'] as (payload: unknown) => unknown
    native.answer({ 'plugin:store|get': async (payload: unknown) => (await read.promise, get(payload)) })
    render(<SettingsDialog onClose={vi.fn()} onSaved={vi.fn()} />)
    const user = userEvent.setup()
    await waitFor(() => expect(native.callsTo('plugin:store|get')).toHaveLength(1))

    const controls = () => [
      mopField(),
      legionField(),
      screen.getByRole('button', { name: 'MoP Client wählen' }),
      screen.getByRole('button', { name: 'Legion Client wählen' }),
      screen.getByRole('button', { name: 'Speichern' }),
    ]
    for (const control of controls()) expect(control).toBeDisabled()
    await user.type(mopField(), 'E:\\Neu\\Wow.exe')
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await user.click(screen.getByRole('button', { name: 'MoP Client wählen' }))
    expect(mopField()).toHaveValue('')
    expect(native.callsTo('plugin:store|set')).toHaveLength(0)
    expect(native.callsTo('plugin:dialog|open')).toHaveLength(0)
    expect(screen.queryByRole('button', { name: 'Gespeichert! ✓' })).not.toBeInTheDocument()

    await act(async () => read.resolve())
    await waitFor(() => expect(mopField()).toHaveValue(MOP_PATH))
    expect(legionField()).toHaveValue(LEGION_PATH)
    for (const control of controls()) expect(control).toBeEnabled()
    expect(files['settings.json']).toEqual({ mop_path: MOP_PATH, legion_path: LEGION_PATH })
  })

  // The launcher stores a client's path when a download has been installed, also while the dialog is open.
  const INSTALLED = '/games/installed/Wow.exe'
  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, Record<string, string>]>([
    ['nothing changed', async () => {}, { mop_path: INSTALLED, legion_path: INSTALLED }],
    [
      'the Legion field changed',
      async (user) => {
        await user.clear(legionField())
        await user.type(legionField(), 'F:\\Legion\\Wow.exe')
      },
      { mop_path: INSTALLED, legion_path: 'F:\\Legion\\Wow.exe' },
    ],
    [
      'the MoP field cleared',
      async (user) => {
        await user.clear(mopField())
      },
      { mop_path: '', legion_path: INSTALLED },
    ],
  ])('a save with %s writes only the changed fields over paths the launcher stored meanwhile', async (_, edit, stored) => {
    const { native, files, user } = setup({ mop_path: MOP_PATH, legion_path: LEGION_PATH })
    await opened(native, 2)
    files['settings.json'] = { mop_path: INSTALLED, legion_path: INSTALLED }
    await edit(user)
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await screen.findByRole('button', { name: 'Gespeichert! ✓' })
    expect(files['settings.json']).toEqual(stored)
    expect(native.callsTo('plugin:store|save')).toHaveLength(1)
  })

  // The launcher replaced both paths meanwhile; the user puts the MoP path back as it was read.
  type PutBack = (native: ReturnType<typeof setup>['native'], user: ReturnType<typeof userEvent.setup>) => Promise<void>
  it.each<[string, PutBack]>([
    [
      'types it again',
      async (_, user) => {
        await user.clear(mopField())
        await user.type(mopField(), MOP_PATH)
      },
    ],
    [
      'picks it again',
      async (native, user) => {
        native.answer({ 'plugin:dialog|open': MOP_PATH })
        await user.click(screen.getByRole('button', { name: 'MoP Client wählen' }))
        await waitFor(() => expect(native.callsTo('plugin:dialog|open')).toHaveLength(1))
      },
    ],
    [
      'adds a letter and takes it out',
      async (_, user) => {
        await user.type(mopField(), 'x')
        await user.type(mopField(), '{Backspace}')
      },
    ],
  ])('a save writes the path read at opening when the user %s', async (_, putBack) => {
    const { native, files, user } = setup({ mop_path: MOP_PATH, legion_path: LEGION_PATH })
    await opened(native, 2)
    files['settings.json'] = { mop_path: INSTALLED, legion_path: INSTALLED }
    await putBack(native, user)
    expect(mopField()).toHaveValue(MOP_PATH)
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await screen.findByRole('button', { name: 'Gespeichert! ✓' })
    expect(files['settings.json']).toEqual({ mop_path: MOP_PATH, legion_path: INSTALLED })
  })

  it('a field edited while a save runs is written by the next save', async () => {
    const { native, files, user } = setup({ mop_path: MOP_PATH, legion_path: LEGION_PATH })
    await opened(native, 2)
    await user.type(mopField(), 'x')
    const saving = deferred<null>()
    native.answer({ 'plugin:store|save': () => saving.promise })
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await user.type(legionField(), 'y')
    await user.type(legionField(), '{Backspace}')
    await act(async () => saving.resolve(null))
    await screen.findByRole('button', { name: 'Gespeichert! ✓' })
    files['settings.json'] = { mop_path: INSTALLED, legion_path: INSTALLED }
    native.answer({ 'plugin:store|save': null })
    await user.click(screen.getByRole('button', { name: 'Gespeichert! ✓' }))
    await waitFor(() => expect(native.callsTo('plugin:store|save')).toHaveLength(2))
    expect(files['settings.json']).toEqual({ mop_path: INSTALLED, legion_path: LEGION_PATH })
  })

  it('a second save does not write again a path saved by the first', async () => {
    const { native, files, user } = setup({ mop_path: MOP_PATH })
    await opened(native, 1)
    await user.clear(mopField())
    await user.type(mopField(), 'E:\\Neu\\Wow.exe')
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await screen.findByRole('button', { name: 'Gespeichert! ✓' })
    expect(files['settings.json']).toEqual({ mop_path: 'E:\\Neu\\Wow.exe' })
    files['settings.json'].mop_path = INSTALLED
    await user.click(screen.getByRole('button', { name: 'Gespeichert! ✓' }))
    await waitFor(() => expect(native.callsTo('plugin:store|save')).toHaveLength(2))
    expect(files['settings.json']).toEqual({ mop_path: INSTALLED })
  })

  it('after a failed read, a save writes only the fields typed into', async () => {
    const spy = quietConsole()
    const files: StoreFiles = { 'settings.json': { mop_path: MOP_PATH, legion_path: LEGION_PATH } }
    const native = installFakeNative(files)
    native.answer({ 'plugin:store|get': () => Promise.reject('unreadable') })
    render(<SettingsDialog onClose={vi.fn()} onSaved={vi.fn()} />)
    const user = userEvent.setup()
    await waitFor(() => expect(spy).toHaveBeenCalledWith('Settings load failed: unreadable'))
    await user.type(legionField(), 'F:\\Legion\\Wow.exe')
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await screen.findByRole('button', { name: 'Gespeichert! ✓' })
    expect(files['settings.json']).toEqual({ mop_path: MOP_PATH, legion_path: 'F:\\Legion\\Wow.exe' })
  })

  it('shows "Gespeichert! ✓" for 2 s after the first of two presses', async () => {
    const { native } = setup(null)
    await opened(native, 0)
    vi.useFakeTimers()
    const press = async () => {
      fireEvent.click(screen.getByRole('button', { name: /Speichern|Gespeichert/ }))
      await act(async () => {
        await vi.advanceTimersByTimeAsync(0)
      })
    }
    await press()
    expect(screen.getByRole('button', { name: 'Gespeichert! ✓' })).toBeInTheDocument()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000)
    })
    await press()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SAVED_LABEL_MS - 1000 - 1)
    })
    expect(screen.getByRole('button', { name: 'Gespeichert! ✓' })).toBeInTheDocument()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1)
    })
    expect(screen.getByRole('button', { name: 'Speichern' })).toBeInTheDocument()
  })

  it.each(['load', 'set', 'save'] as const)('keeps "Speichern" when the store fails to %s', async (command) => {
    const spy = quietConsole()
    const { native, user, onSaved } = setup({ mop_path: MOP_PATH })
    await opened(native, 1)
    await user.type(mopField(), 'X')
    native.store.fail(command, 'disk full')
    await user.click(screen.getByRole('button', { name: 'Speichern' }))
    await waitFor(() => expect(spy).toHaveBeenCalledWith('Settings save failed: disk full'))
    expect(screen.getByRole('button', { name: 'Speichern' })).toBeInTheDocument()
    expect(onSaved).not.toHaveBeenCalled()
    expect(native.callsTo('check_realmlist')).toHaveLength(1)
  })
})

describe('SettingsDialog file picker', () => {
  it.each<[string, unknown, string]>([
    ['a chosen file replaces the text', '/home/me/games/MoP/Wow.exe', '/home/me/games/MoP/Wow.exe'],
    ['a cancel keeps the text', null, MOP_PATH],
  ])('%s', async (_name, answer, expected) => {
    const { native, files, user } = setup({ mop_path: MOP_PATH })
    await opened(native, 1)
    native.answer({ 'plugin:dialog|open': answer })
    await user.click(screen.getByRole('button', { name: 'MoP Client wählen' }))
    await waitFor(() => expect(mopField()).toHaveValue(expected))
    expect(native.callsTo('plugin:dialog|open')).toEqual([
      { options: { multiple: false, directory: false, filters: [{ name: 'WoW Programm', extensions: ['exe'] }] } },
    ])
    // Picking neither saves nor checks.
    expect(files['settings.json']).toEqual({ mop_path: MOP_PATH })
    expect(native.callsTo('check_realmlist')).toHaveLength(1)
  })

  it('fills the Legion field from its own button', async () => {
    const { native, user } = setup(null)
    await opened(native, 0)
    native.answer({ 'plugin:dialog|open': '/l/Wow.exe' })
    await user.click(screen.getByRole('button', { name: 'Legion Client wählen' }))
    await waitFor(() => expect(legionField()).toHaveValue('/l/Wow.exe'))
    expect(mopField()).toHaveValue('')
  })

  it('writes a failed picker to the console', async () => {
    const spy = quietConsole()
    const { native, user } = setup(null)
    await opened(native, 0)
    native.answer({
      'plugin:dialog|open': () => {
        throw 'no display'
      },
    })
    await user.click(screen.getByRole('button', { name: 'MoP Client wählen' }))
    await waitFor(() => expect(spy).toHaveBeenCalledWith('Dateiauswahl fehlgeschlagen: no display'))
  })
})

describe('SettingsDialog closing', () => {
  it.each([
    ['the backdrop', () => screen.getByTestId('settings-backdrop')],
    ['the X button', () => screen.getByRole('button', { name: 'Dialog schließen' })],
    ['"Abbrechen"', () => screen.getByRole('button', { name: 'Abbrechen' })],
  ])('%s calls onClose without saving', async (_name, target) => {
    const { native, files, user, onClose } = setup({ mop_path: MOP_PATH })
    await opened(native, 1)
    await user.type(mopField(), 'X')
    await user.click(target())
    expect(onClose).toHaveBeenCalledOnce()
    expect(files['settings.json']).toEqual({ mop_path: MOP_PATH })
  })

  it('does not close on a press inside the panel', async () => {
    const { native, user, onClose } = setup(null)
    await opened(native, 0)
    await user.click(screen.getByText('Einstellungen'))
    expect(onClose).not.toHaveBeenCalled()
  })
})
