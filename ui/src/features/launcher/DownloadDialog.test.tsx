import { act, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { describe, expect, it, vi } from 'vitest'
import { FILES_ORIGIN } from '../../config'
import type { ClientKey, DownloadJob } from './clients'
import type { DownloadProgress } from './commands'
import { DownloadDialog, type DownloadDialogProps } from './DownloadDialog'
import { ResumeNotice } from './ResumeNotice'
import { deferred, installFakeNative, quietConsole, type Deferred, type StoreFiles } from './testing/fakeNative'
import { useClientDownload, type DownloadOutcome } from './useClientDownload'

const MiB = 1024 * 1024

const progress = (over: Partial<DownloadProgress> = {}): DownloadProgress => ({
  partIndex: 0,
  partsTotal: 3,
  partName: 'client.7z.001',
  overallBytesDownloaded: 10 * MiB,
  overallBytesTotal: 100 * MiB,
  phase: 'downloading',
  ...over,
})

function renderDialog(props: Partial<DownloadDialogProps> = {}, files: StoreFiles = {}) {
  installFakeNative(files, { 'plugin:dialog|open': '/games/mop' })
  const all: DownloadDialogProps = {
    onClose: vi.fn(),
    onMinimize: vi.fn(),
    onInstalled: vi.fn(),
    initialClient: null,
    progress: null,
    error: null,
    running: false,
    speedBps: 0,
    job: null,
    startDownload: vi.fn(async () => 'done' as DownloadOutcome),
    cancelDownload: vi.fn(),
    ...props,
  }
  const view = render(<DownloadDialog {...all} />)
  const rerender = (more: Partial<DownloadDialogProps>) => {
    Object.assign(all, more)
    view.rerender(<DownloadDialog {...all} />)
  }
  return { props: all, rerender, user: userEvent.setup() }
}

const button = (name: string | RegExp) => screen.getByRole('button', { name })
const startButton = () => button('Download starten')

describe('DownloadDialog setup view', () => {
  it.each<[ClientKey | null, string]>([
    [null, 'Mists of Pandaria'],
    ['mop', 'Mists of Pandaria'],
    ['legion', 'Legion'],
  ])('with initialClient %s selects %s and the full variant', (initialClient, selected) => {
    renderDialog({ initialClient })
    expect(button(selected)).toHaveAttribute('aria-pressed', 'true')
    expect(button('Komplett (Vollinstallation)')).toHaveAttribute('aria-pressed', 'true')
    expect(button('Minimal (Patch für eigenen Client)')).toHaveAttribute('aria-pressed', 'false')
    expect(screen.getByLabelText('Zielordner')).toHaveAttribute('placeholder', 'Zielordner wählen…')
    expect(screen.queryByTitle('Minimieren, Download läuft weiter')).not.toBeInTheDocument()
  })

  it('enables the start button once a folder was picked through the folder picker', async () => {
    const { user } = renderDialog()
    expect(startButton()).toBeDisabled()
    expect(screen.getByLabelText('Zielordner')).toHaveAttribute('readonly')
    await user.click(button('Ordner wählen'))
    await waitFor(() => expect(screen.getByLabelText('Zielordner')).toHaveValue('/games/mop'))
    expect(startButton()).toBeEnabled()
  })

  it('keeps the folder when the picker is cancelled', async () => {
    const { user } = renderDialog()
    await user.click(button('Ordner wählen'))
    await waitFor(() => expect(screen.getByLabelText('Zielordner')).toHaveValue('/games/mop'))
    const native = installFakeNative({}, { 'plugin:dialog|open': null })
    await user.click(button('Ordner wählen'))
    await waitFor(() => expect(native.callsTo('plugin:dialog|open')).toEqual([
      { options: { multiple: false, directory: true, filters: [] } },
    ]))
    expect(screen.getByLabelText('Zielordner')).toHaveValue('/games/mop')
  })

  it.each<[string, string, ClientKey, 'full' | 'minimal', string]>([
    ['Mists of Pandaria', 'Komplett (Vollinstallation)', 'mop', 'full', '/files/clients/mop/5.4.8/full/manifest.json'],
    ['Mists of Pandaria', 'Minimal (Patch für eigenen Client)', 'mop', 'minimal', '/files/clients/mop/5.4.8/minimal/manifest.json'],
    ['Legion', 'Komplett (Vollinstallation)', 'legion', 'full', '/files/clients/legion/7.3.5/full/manifest.json'],
    ['Legion', 'Minimal (Patch für eigenen Client)', 'legion', 'minimal', '/files/clients/legion/7.3.5/minimal/manifest.json'],
  ])('starts %s / %s from its manifest', async (clientLabel, variantLabel, client, variant, path) => {
    const { props, user } = renderDialog()
    await user.click(button(clientLabel))
    await user.click(button(variantLabel))
    await user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await user.click(startButton())
    expect(props.startDownload).toHaveBeenCalledWith(`${FILES_ORIGIN}${path}`, '/games/mop', { client, variant })
  })

  it.each<[DownloadOutcome, string, string, string | null]>([
    ['done', 'Komplett (Vollinstallation)', '/games/mop', '/games/mop/Wow.exe'],
    ['done', 'Komplett (Vollinstallation)', 'D:\\Spiele\\MoP', 'D:\\Spiele\\MoP\\Wow.exe'],
    ['done', 'Komplett (Vollinstallation)', '/games/mop/', '/games/mop/Wow.exe'],
    ['cancelled', 'Komplett (Vollinstallation)', '/games/mop', null],
    ['failed', 'Komplett (Vollinstallation)', '/games/mop', null],
    // A patch goes into the folder of a client the user has: its Wow.exe becomes the stored path.
    ['done', 'Minimal (Patch für eigenen Client)', '/games/mop', '/games/mop/Wow.exe'],
  ])('after %s of %s in %s hands over %s', async (outcome, variantLabel, folder, handed) => {
    const onInstalled = vi.fn()
    const startDownload = vi.fn(async () => outcome)
    const { user } = renderDialog({ onInstalled, startDownload, initialClient: 'legion' })
    installFakeNative({}, { 'plugin:dialog|open': folder })
    await user.click(button(variantLabel))
    await user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await user.click(startButton())
    await act(async () => {})
    if (handed === null) expect(onInstalled).not.toHaveBeenCalled()
    else expect(onInstalled).toHaveBeenCalledWith('legion', handed)
  })

  it('shows the error box under the setup view', () => {
    renderDialog({ error: 'Manifest konnte nicht geladen werden: HTTP 404' })
    expect(startButton()).toBeInTheDocument()
    expect(screen.getByRole('alert')).toHaveTextContent('Manifest konnte nicht geladen werden: HTTP 404')
  })
})

describe('DownloadDialog into the folder of the other client', () => {
  const MOP_EXE = '/games/mop/Wow.exe'
  const LEGION_EXE = '/games/legion/Wow.exe'
  const stored = { 'settings.json': { mop_path: MOP_EXE, legion_path: LEGION_EXE } }
  const question = () => screen.queryByRole('alertdialog', { name: 'Ordner des anderen Clients' })

  async function pressStart(client: string, folder: string, files: StoreFiles = stored) {
    const view = renderDialog({}, files)
    const native = installFakeNative(files, { 'plugin:dialog|open': folder })
    await view.user.click(button(client))
    await view.user.click(button('Ordner wählen'))
    await waitFor(() => expect(screen.getByLabelText('Zielordner')).toHaveValue(folder))
    await view.user.click(startButton())
    await waitFor(() => expect(native.callsTo('plugin:store|get')).toHaveLength(2))
    await act(async () => {})
    return { ...view, native }
  }

  it.each<[string, string, string, string]>([
    ['Legion', '/games/mop', 'MoP', MOP_EXE],
    ['Legion', '/games/mop/', 'MoP', MOP_EXE],
    ['Mists of Pandaria', '/games/legion', 'Legion', LEGION_EXE],
  ])('%s into %s asks first, naming the %s client, and starts only on "Trotzdem herunterladen"', async (client, folder, other, otherPath) => {
    const { props, user } = await pressStart(client, folder)
    const asked = question()
    expect(asked).toHaveTextContent(`In diesem Ordner liegt der ${other}-Client (${otherPath}).`)
    expect(asked).toHaveTextContent(`Ein Download von ${client} hierhin überschreibt seine Dateien.`)
    expect(props.startDownload).not.toHaveBeenCalled()
    expect(screen.queryByRole('button', { name: 'Download starten' })).not.toBeInTheDocument()

    await user.click(button('Trotzdem herunterladen'))
    const key = client === 'Legion' ? 'legion' : 'mop'
    expect(props.startDownload).toHaveBeenCalledWith(expect.stringContaining(`/clients/${key}/`), folder, { client: key, variant: 'full' })
    expect(question()).not.toBeInTheDocument()
  })

  it.each<[string, string, string, StoreFiles]>([
    ['its own folder (a repair or a patch)', 'Mists of Pandaria', '/games/mop', stored],
    ['a folder beside the other client', 'Legion', '/games/mop-neu', stored],
    ['a folder inside the other client', 'Legion', '/games/mop/Data', stored],
    ['a folder when no client path is stored', 'Legion', '/games/mop', {}],
  ])('%s starts at once', async (_name, client, folder, files) => {
    const { props } = await pressStart(client, folder, files)
    expect(question()).not.toBeInTheDocument()
    expect(props.startDownload).toHaveBeenCalledOnce()
  })

  it('"Anderen Ordner wählen" starts nothing and opens the folder picker', async () => {
    const { props, user, native } = await pressStart('Legion', '/games/mop')
    native.answer({ 'plugin:dialog|open': '/games/legion-neu' })
    await user.click(button('Anderen Ordner wählen'))
    await waitFor(() => expect(screen.getByLabelText('Zielordner')).toHaveValue('/games/legion-neu'))
    expect(question()).not.toBeInTheDocument()
    expect(props.startDownload).not.toHaveBeenCalled()
    await user.click(startButton())
    await waitFor(() => expect(props.startDownload).toHaveBeenCalledOnce())
  })

  it('another choice of client drops the question; a press for the client whose folder it is starts at once', async () => {
    const { props, user } = await pressStart('Legion', '/games/mop')
    await user.click(button('Mists of Pandaria'))
    expect(question()).not.toBeInTheDocument()
    expect(props.startDownload).not.toHaveBeenCalled()
    await user.click(startButton())
    await waitFor(() => expect(props.startDownload).toHaveBeenCalledOnce())
  })

  it('a choice changed while the stored paths are read starts nothing until the next press', async () => {
    const view = renderDialog({ initialClient: 'legion' })
    const native = installFakeNative(stored, { 'plugin:dialog|open': '/games/mop' })
    const load = native.store.commands['plugin:store|load'] as (args: unknown) => unknown
    const gate = deferred<void>()
    native.answer({ 'plugin:store|load': async (args: unknown) => (await gate.promise, load(args)) })
    await view.user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await view.user.click(startButton())
    await view.user.click(button('Mists of Pandaria'))
    await act(async () => gate.resolve())
    expect(question()).not.toBeInTheDocument()
    expect(view.props.startDownload).not.toHaveBeenCalled()
    await view.user.click(startButton())
    await waitFor(() => expect(view.props.startDownload).toHaveBeenCalledOnce())
    expect(view.props.startDownload).toHaveBeenCalledWith(expect.stringContaining('/clients/mop/'), '/games/mop', { client: 'mop', variant: 'full' })
  })

  it('a store that cannot be read lets the download start, and the console says why', async () => {
    const spy = quietConsole()
    const view = renderDialog({ initialClient: 'legion' })
    const native = installFakeNative(stored, { 'plugin:dialog|open': '/games/mop' })
    native.store.fail('get', 'kaputt')
    await view.user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await view.user.click(startButton())
    await waitFor(() => expect(view.props.startDownload).toHaveBeenCalledOnce())
    expect(spy).toHaveBeenCalledWith('Path load failed: kaputt')
  })
})

describe('DownloadDialog progress view', () => {
  const bar = () => screen.getByTestId('download-bar')

  it('shows sizes, speed, ETA, the part line and the cancel and minimise buttons while downloading', async () => {
    const { props, user } = renderDialog({
      running: true,
      progress: progress(),
      speedBps: 1.5 * MiB,
      job: { manifestUrl: 'u', installPath: '/x', client: 'mop', variant: 'full' },
    })
    expect(screen.getByText('Mists of Pandaria')).toBeInTheDocument()
    expect(screen.getByText('Komplett')).toBeInTheDocument()
    expect(screen.getByText('10 MB / 100 MB')).toBeInTheDocument()
    expect(screen.getByText('1.5 MB/s')).toBeInTheDocument()
    expect(screen.getByText('ETA: 1min')).toBeInTheDocument() // 90 MiB at 1.5 MiB/s = 60 s
    expect(screen.getByText('Teil 1 von 3: client.7z.001')).toBeInTheDocument()
    expect(bar().style.width).toBe('10%')
    expect(bar()).toHaveStyle({ backgroundColor: '#facc15' })
    expect(screen.queryByText('Download starten')).not.toBeInTheDocument()
    await user.click(button('Download abbrechen'))
    expect(props.cancelDownload).toHaveBeenCalledOnce()
    await user.click(screen.getByTitle('Minimieren, Download läuft weiter'))
    expect(props.onMinimize).toHaveBeenCalledOnce()
  })

  it('shows dashes and no part line before the first event', () => {
    renderDialog({ running: true, progress: null, speedBps: 0 })
    expect(screen.getByText('0 MB / 0 MB')).toBeInTheDocument()
    expect(screen.getByText('—')).toBeInTheDocument()
    expect(screen.getByText('ETA: —')).toBeInTheDocument()
    expect(screen.queryByText(/^Teil /)).not.toBeInTheDocument()
    expect(bar().style.width).toBe('0%')
  })

  it.each<[string, Partial<DownloadProgress>, string]>([
    ['a total of 0', { overallBytesTotal: 0, overallBytesDownloaded: 5 }, '0%'],
    ['more bytes than the total', { overallBytesTotal: 100, overallBytesDownloaded: 103 }, '100%'],
    ['a quarter', { overallBytesTotal: 400, overallBytesDownloaded: 100 }, '25%'],
  ])('draws the bar for %s at %s', (_name, over, width) => {
    renderDialog({ running: true, progress: progress(over) })
    expect(bar().style.width).toBe(width)
  })

  it.each<{ name: string; events: Partial<DownloadProgress>[] }>([
    {
      name: 'a download resumed at 4 of 7 MB',
      events: [
        { overallBytesDownloaded: 4 * MiB, overallBytesTotal: 7 * MiB },
        { overallBytesDownloaded: 5 * MiB, overallBytesTotal: 7 * MiB, partIndex: 1 },
        { overallBytesDownloaded: 7 * MiB, overallBytesTotal: 7 * MiB, partIndex: 2 },
        { overallBytesDownloaded: 7 * MiB, overallBytesTotal: 7 * MiB, phase: 'extracting' },
        { overallBytesDownloaded: 7 * MiB, overallBytesTotal: 7 * MiB, phase: 'done' },
      ],
    },
    {
      name: 'a fresh download with a done short of its total',
      events: [
        { overallBytesDownloaded: 0, overallBytesTotal: 7 * MiB },
        { overallBytesDownloaded: 3 * MiB, overallBytesTotal: 7 * MiB },
        { overallBytesDownloaded: 6 * MiB, overallBytesTotal: 7 * MiB, phase: 'done' },
      ],
    },
  ])('the bar stands at the bytes shown after every event of $name, at "done" at 100 %', ({ events }) => {
    const { rerender } = renderDialog({ running: true, progress: null })
    for (const event of events) {
      const payload = progress(event)
      rerender({ progress: payload, running: payload.phase !== 'done' })
      const share = (payload.overallBytesDownloaded / payload.overallBytesTotal) * 100
      const width = payload.phase === 'done' ? '100%' : `${share}%`
      // No animation that starts anew with each event and trails the numbers beside the bar.
      expect(bar().className).not.toMatch(/transition|duration/)
      expect(bar().style.transition).toBe('')
      expect(bar().style.width).toBe(width)
      expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', String(Math.round(parseFloat(width))))
    }
  })

  it('unpacks without a cancel button or part line', () => {
    renderDialog({ running: true, progress: progress({ phase: 'extracting', partIndex: 3, partName: '' }) })
    expect(screen.getByText('Entpacke Archiv…')).toBeInTheDocument()
    expect(screen.queryByText('Download abbrechen')).not.toBeInTheDocument()
    expect(screen.queryByText(/^Teil /)).not.toBeInTheDocument()
  })

  it.each<[string, DownloadProgress, string, string, string]>([
    ['done', progress({ phase: 'done', overallBytesDownloaded: 100 * MiB }), 'Fertig installiert!', '100%', '#4ade80'],
    ['cancelled', progress({ phase: 'cancelled', overallBytesDownloaded: 30 * MiB }), 'Abgebrochen — Fortschritt bleibt erhalten', '30%', '#555'],
  ])('ends %s with its status and "Schließen"', async (_name, last, status, width, colour) => {
    const { props, rerender, user } = renderDialog({ running: true, progress: progress() })
    rerender({ running: false, progress: last })
    expect(screen.getByText(status)).toBeInTheDocument()
    expect(bar().style.width).toBe(width)
    expect(bar()).toHaveStyle({ backgroundColor: colour })
    expect(screen.queryByText('Download abbrechen')).not.toBeInTheDocument()
    expect(screen.queryByTitle('Minimieren, Download läuft weiter')).not.toBeInTheDocument()
    await user.click(button('Schließen'))
    expect(props.onClose).toHaveBeenCalledOnce()
  })

  it('goes back to the setup view with the error box after a failure', () => {
    const { rerender } = renderDialog({ running: true, progress: progress() })
    rerender({ running: false, error: 'Fehler beim Entpacken: exit code 2' })
    expect(startButton()).toBeInTheDocument()
    expect(screen.getByRole('alert')).toHaveTextContent('Fehler beim Entpacken: exit code 2')
  })

  it.each<[string, DownloadJob | null, ClientKey | null, string, string]>([
    ['the running job', { manifestUrl: 'u', installPath: '/x', client: 'legion', variant: 'minimal' }, 'mop', 'Legion', 'Minimal'],
    ['the selection when the job names no client', { manifestUrl: 'u', installPath: '/x' }, 'legion', 'Legion', 'Komplett'],
    ['the selection without a job', null, null, 'Mists of Pandaria', 'Komplett'],
  ])('names %s in the heading', (_name, job, initialClient, label, short) => {
    renderDialog({ running: true, progress: progress(), job, initialClient })
    expect(screen.getByText(label)).toBeInTheDocument()
    expect(screen.getByText(short)).toBeInTheDocument()
  })

  it.each(['done', 'cancelled'] as const)('starts a later opening after "%s" at the setup view', (phase) => {
    renderDialog({ running: false, progress: progress({ phase }) })
    expect(startButton()).toBeInTheDocument()
    expect(screen.queryByText('Schließen')).not.toBeInTheDocument()
  })

  it('opens in the progress view while a download runs', () => {
    renderDialog({ running: true, progress: progress({ phase: 'extracting' }) })
    expect(screen.getByText('Entpacke Archiv…')).toBeInTheDocument()
  })
})

describe('DownloadDialog closing', () => {
  it.each([
    ['a press on the overlay', () => screen.getByTestId('download-overlay')],
    ['the X button', () => button('Dialog schließen')],
  ])('%s calls onClose, also while a download runs', async (_name, target) => {
    const { props, user } = renderDialog({ running: true, progress: progress() })
    await user.click(target())
    expect(props.onClose).toHaveBeenCalledOnce()
  })

  it('stays open on a press inside the panel', async () => {
    const { props, user } = renderDialog()
    await user.click(screen.getByText('Client herunterladen'))
    expect(props.onClose).not.toHaveBeenCalled()
  })
})

/** The dialog and the notice around the real hook, the way App holds them. */
function Harness({ onInstalled }: { onInstalled: (client: ClientKey, path: string) => void }) {
  const download = useClientDownload()
  const [open, setOpen] = useState(false)
  const [initialClient, setInitialClient] = useState<ClientKey | null>(null)
  return (
    <>
      <button type="button" onClick={() => { setInitialClient('legion'); setOpen(true) }}>
        open
      </button>
      {open && (
        <DownloadDialog
          {...download}
          initialClient={initialClient}
          onClose={() => setOpen(false)}
          onMinimize={() => setOpen(false)}
          onInstalled={onInstalled}
        />
      )}
      {download.pendingResume !== null && !download.running && !open && (
        <ResumeNotice
          job={download.pendingResume}
          resumePending={download.resumePending}
          dismissPending={download.dismissPending}
          onOpenDialog={() => setOpen(true)}
          onInstalled={onInstalled}
        />
      )}
    </>
  )
}

describe('download road with the real hook', () => {
  function setup(stored: Record<string, unknown> = {}) {
    const files = { 'download_state.json': { ...stored } }
    const downloads: Deferred<null>[] = []
    const native = installFakeNative(files, {
      'plugin:dialog|open': '/games/legion',
      download_client: () => {
        const call = deferred<null>()
        downloads.push(call)
        return call.promise
      },
      cancel_download: null,
    })
    const onInstalled = vi.fn()
    render(<Harness onInstalled={onInstalled} />)
    const fire = (payload: DownloadProgress) => act(() => native.fire('download-progress', payload))
    return { native, files, downloads, onInstalled, fire, user: userEvent.setup() }
  }

  const legionUrl = `${FILES_ORIGIN}/files/clients/legion/7.3.5/full/manifest.json`

  it('cancels, offers the job, resumes it, finishes and then opens at the setup view', async () => {
    const s = setup()
    await waitFor(() => expect(s.native.listenerCount('download-progress')).toBe(1))
    await s.user.click(button('open'))
    await s.user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await s.user.click(startButton())
    await waitFor(() => expect(s.downloads).toHaveLength(1))
    s.fire(progress({ overallBytesDownloaded: 40 * MiB }))
    await screen.findByText('Teil 1 von 3: client.7z.001')

    await s.user.click(button('Download abbrechen'))
    expect(s.native.callsTo('cancel_download')).toHaveLength(1)
    s.fire(progress({ overallBytesDownloaded: 40 * MiB, phase: 'cancelled' }))
    await act(async () => s.downloads[0].reject('cancelled'))
    await screen.findByText('Abgebrochen — Fortschritt bleibt erhalten')
    expect(screen.queryByText(/Unvollständiger Download/)).not.toBeInTheDocument() // the dialog is open

    await s.user.click(button('Schließen'))
    const notice = screen.getByRole('status')
    expect(notice).toHaveTextContent('Unvollständiger Download gefunden (Legion).')
    expect(s.files['download_state.json'].active_download).toEqual({
      manifestUrl: legionUrl,
      installPath: '/games/legion',
      client: 'legion',
      variant: 'full',
    })

    await s.user.click(within(notice).getByRole('button', { name: 'Fortsetzen' }))
    await waitFor(() => expect(s.downloads).toHaveLength(2))
    expect(s.native.callsTo('download_client')[1]).toEqual({ manifestUrl: legionUrl, installPath: '/games/legion' })
    expect(screen.queryByRole('status')).not.toBeInTheDocument()
    expect(screen.getByText('Download abbrechen')).toBeInTheDocument()
    expect(screen.getByText('Legion')).toBeInTheDocument()

    s.fire(progress({ phase: 'extracting' }))
    s.fire(progress({ phase: 'done', overallBytesDownloaded: 100 * MiB }))
    await act(async () => s.downloads[1].resolve(null))
    await screen.findByText('Fertig installiert!')
    await waitFor(() => expect(s.onInstalled).toHaveBeenCalledWith('legion', '/games/legion/Wow.exe'))
    expect(s.onInstalled).toHaveBeenCalledOnce()
    expect(s.files['download_state.json']).toEqual({})

    await s.user.click(button('Schließen'))
    expect(screen.queryByRole('status')).not.toBeInTheDocument()
    await s.user.click(button('open'))
    expect(startButton()).toBeInTheDocument()
  })

  it('hands over the path when the dialog was closed during the download', async () => {
    const s = setup()
    await waitFor(() => expect(s.native.listenerCount('download-progress')).toBe(1))
    await s.user.click(button('open'))
    await s.user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await s.user.click(startButton())
    await waitFor(() => expect(s.downloads).toHaveLength(1))
    await s.user.click(screen.getByTitle('Minimieren, Download läuft weiter'))
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument()
    await act(async () => s.downloads[0].resolve(null))
    await waitFor(() => expect(s.onInstalled).toHaveBeenCalledWith('legion', '/games/legion/Wow.exe'))
  })

  it('hands over nothing after a failure and keeps the error across openings', async () => {
    const s = setup()
    await waitFor(() => expect(s.native.listenerCount('download-progress')).toBe(1))
    await s.user.click(button('open'))
    await s.user.click(button('Ordner wählen'))
    await waitFor(() => expect(startButton()).toBeEnabled())
    await s.user.click(startButton())
    await waitFor(() => expect(s.downloads).toHaveLength(1))
    await act(async () => s.downloads[0].reject('Manifest konnte nicht geladen werden: HTTP 404'))
    expect(await screen.findByRole('alert')).toHaveTextContent('Manifest konnte nicht geladen werden: HTTP 404')
    await s.user.click(button('Dialog schließen'))
    await s.user.click(button('open'))
    expect(screen.getByRole('alert')).toHaveTextContent('Manifest konnte nicht geladen werden: HTTP 404')
    expect(s.onInstalled).not.toHaveBeenCalled()
    // A failure is offered at the next start, not in this run.
    expect(screen.queryByRole('status')).not.toBeInTheDocument()
  })
})
