// Test helpers for the support notifier: ticket records as the backend sends them, and the native side it talks
// to (store files, the notification plugin, the sound) behind the fake bridge. Only tests import this module.
import { act } from '@testing-library/react'
import { vi } from 'vitest'
import { installBackend, type BackendRoute, type FakeBackend } from '../../api/testBackend'
import type { CommandTable } from '../../test/fakeInternals'

/** A list entry as GET /support-chats sends it: owner `owner`, newest message `last` (null for none). */
export function wireTicket(
  id: number,
  last: { id: number; user_id: number } | null,
  fields: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    id,
    subject: `Ticket ${id}`,
    status: 'open',
    updated_at: '2026-12-13T10:20:00Z',
    user: { name: 'demo' },
    last_message: last === null ? null : { ...last, message: 'Hallo' },
    ...fields,
  }
}

/** Store file name to its keys. */
export type StoreFiles = Record<string, Record<string, unknown>>

export interface FakeSeenStore {
  files: StoreFiles
  commands: CommandTable
  /** The file names opened, in order. */
  opened: string[]
  /** Every write: file name, key and value, in order. */
  writes: { file: string; key: string; value: unknown }[]
  /** From now on a command ("load", "get", "set") fails with `reason`, or, with `hang`, never answers. */
  fail(command: 'load' | 'get' | 'set', reason: string | 'hang'): void
  /** Lets that command work again. */
  heal(command: 'load' | 'get' | 'set'): void
  /** Holds the next call of a command until the returned function is called. */
  hold(command: 'load' | 'get' | 'set'): () => void
}

/** The store plugin over in-memory files; like the real one, every load of a name reaches the same document. */
export function fakeSeenStore(files: StoreFiles = {}): FakeSeenStore {
  const rids: string[] = []
  const opened: string[] = []
  const writes: FakeSeenStore['writes'] = []
  const failures = new Map<string, string>()
  const holds = new Map<string, Promise<void>>()
  const check = async (command: string) => {
    const held = holds.get(command)
    if (held !== undefined) {
      holds.delete(command)
      await held
    }
    const reason = failures.get(command)
    if (reason === 'hang') await new Promise<never>(() => {})
    if (reason !== undefined) throw reason
  }
  const fileOf = (rid: number) => {
    const name = rids[rid - 1]
    if (name === undefined) throw `no store with rid ${rid}`
    files[name] ??= {}
    return { name, data: files[name] }
  }
  const commands: CommandTable = {
    'plugin:store|load': async ({ path }: { path: string }) => {
      opened.push(path)
      await check('load')
      const known = rids.indexOf(path)
      if (known >= 0) return known + 1
      rids.push(path)
      return rids.length
    },
    'plugin:store|get': async ({ rid, key }: { rid: number; key: string }) => {
      await check('get')
      const { data } = fileOf(rid)
      return key in data ? [data[key], true] : [null, false]
    },
    'plugin:store|set': async ({ rid, key, value }: { rid: number; key: string; value: unknown }) => {
      await check('set')
      const { name, data } = fileOf(rid)
      data[key] = value
      writes.push({ file: name, key, value })
      return null
    },
  }
  return {
    files,
    commands,
    opened,
    writes,
    fail: (command, reason) => void failures.set(command, reason),
    heal: (command) => void failures.delete(command),
    hold: (command) => {
      let release = () => {}
      holds.set(command, new Promise<void>((resolve) => (release = resolve)))
      return release
    },
  }
}

export interface FakeNotifier {
  commands: CommandTable
  /** The notifications shown: title and body, in order. */
  shown: { title: string; body: string }[]
  /** How the service answers: the permission query, the permission request, and showing (`fail` rejects it). */
  granted: boolean | 'fail' | 'hang'
  requestAnswer: string | 'fail'
  notifyFails: boolean
}

/** The notification plugin: permission already granted unless the test says otherwise. */
export function fakeNotificationPlugin(): FakeNotifier {
  const notifier: FakeNotifier = {
    shown: [],
    granted: true,
    requestAnswer: 'granted',
    notifyFails: false,
    commands: {},
  }
  notifier.commands = {
    'plugin:notification|is_permission_granted': async () => {
      if (notifier.granted === 'hang') await new Promise<never>(() => {})
      if (notifier.granted === 'fail') throw 'no notification server answered'
      return notifier.granted
    },
    'plugin:notification|request_permission': () => {
      if (notifier.requestAnswer === 'fail') throw 'the permission request failed'
      return notifier.requestAnswer
    },
    'plugin:notification|notify': ({ options }: { options: { title: string; body: string } }) => {
      if (notifier.notifyFails) throw 'the notification could not be shown: refused'
      notifier.shown.push({ title: options.title, body: options.body })
      return null
    },
  }
  return notifier
}

export interface SoundProbe {
  /** Every started player: its source and volume. */
  played: { src: string; volume: number }[]
  /** How often the sound file was fetched. */
  fetches: () => number
  /** From now on playback is refused, as the web view refuses it without permission to autoplay. */
  refuse(): void
}

/**
 * Stands in for the page's fetch of the sound file, Blob URLs and media playback (jsdom has none of them).
 * Restored after each test by the test setup's restoreMocks.
 */
export function probeSound(): SoundProbe {
  const played: SoundProbe['played'] = []
  let refused = false
  const fetchSpy = vi.fn(async () => new Response(new Uint8Array([82, 73, 70, 70]), { headers: { 'content-type': 'audio/wav' } }))
  vi.stubGlobal('fetch', fetchSpy)
  let next = 0
  URL.createObjectURL = vi.fn(() => `blob:app://localhost/sound-${++next}`)
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(function (this: HTMLMediaElement) {
    if (refused) return Promise.reject(new DOMException('not allowed', 'NotAllowedError'))
    played.push({ src: this.src, volume: this.volume })
    return Promise.resolve()
  })
  return { played, fetches: () => fetchSpy.mock.calls.length, refuse: () => void (refused = true) }
}

export interface NotifierWorld {
  backend: FakeBackend
  store: FakeSeenStore
  notifications: FakeNotifier
  sound: SoundProbe
}

/** The scripted backend with `list` behind GET /support-chats, the store holding `files`, notifications, sound. */
export function installNotifierWorld(list: BackendRoute, files: StoreFiles = {}): NotifierWorld {
  const store = fakeSeenStore(files)
  const notifications = fakeNotificationPlugin()
  const sound = probeSound()
  const backend = installBackend({ 'GET /support-chats': list }, { ...store.commands, ...notifications.commands })
  return { backend, store, notifications, sound }
}

/** Lets every pending promise chain run (with fake timers: without moving the clock). */
export async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(0)
  })
}

/** Moves the fake clock on by `ms`, letting each timer's work finish. */
export async function elapse(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })
  await settle()
}
