// A stand-in for the bridge that the desktop shell injects (window.__QH_INTERNALS__), for tests in jsdom.
// Commands are answered from a table the test supplies; the event plugin's listen, unlisten and emit are built in
// (a table entry of the same name takes precedence), and tests can fire events to the registered listeners.
import type { InvokeArgs, QhInternals } from '../native/core'

/** Answers one command: return (or resolve) the result; throw (or reject) to make the call reject. */
export type CommandHandler = (payload: any) => unknown

/** A table entry: a handler, or a plain value that every call resolves with. */
export type CommandTable = Record<string, CommandHandler | unknown>

export interface RecordedCall {
  cmd: string
  payload: any
}

interface Listener {
  event: string
  id: number
  handler: number
}

export interface FakeInternals {
  /** Every invoke, in order, with the payload as the shell would have received it. */
  readonly calls: RecordedCall[]
  /** The payloads of the calls of one command. */
  callsTo(cmd: string): any[]
  /** Adds or replaces table entries. */
  answer(table: CommandTable): void
  /** Delivers `payload` to every listener of `event`, as native code would after an emit. */
  fire(event: string, payload: unknown): void
  /** Number of registered listeners of `event`. */
  listenerCount(event: string): number
  /** The ids of the registered listeners of `event`, oldest first. */
  listenerIds(event: string): number[]
  /** Runs a page callback by id, as native code would. */
  runCallback(id: number, payload: unknown): void
  /** Whether a callback id is still registered. */
  hasCallback(id: number): boolean
  /** Removes the fake from window. */
  uninstall(): void
}

/** Payloads and results cross the bridge as JSON (bytes stay bytes). */
function overTheWire<T>(value: T): T {
  if (value === undefined) return null as T
  if (value instanceof Uint8Array) return new Uint8Array(value) as T
  return JSON.parse(JSON.stringify(value)) as T
}

export function installFakeInternals(initial: CommandTable = {}): FakeInternals {
  const table: CommandTable = { ...initial }
  const calls: RecordedCall[] = []
  const callbacks = new Map<number, { fn: (payload: never) => void; once: boolean }>()
  const listeners: Listener[] = []
  let nextCallback = 1
  let nextListener = 1

  const runCallback = (id: number, payload: unknown) => {
    const entry = callbacks.get(id)
    if (entry === undefined) return // the shell ignores callbacks that are gone
    if (entry.once) callbacks.delete(id)
    entry.fn(overTheWire(payload) as never)
  }

  const fire = (event: string, payload: unknown) => {
    for (const listener of listeners.filter((l) => l.event === event)) {
      runCallback(listener.handler, { event, id: listener.id, payload })
    }
  }

  const builtIn: Record<string, CommandHandler> = {
    'plugin:event|listen': ({ event, handler }: { event: string; handler: number }) => {
      const id = nextListener++
      listeners.push({ event, id, handler })
      return id
    },
    'plugin:event|unlisten': ({ event, eventId }: { event: string; eventId: number }) => {
      const index = listeners.findIndex((l) => l.event === event && l.id === eventId)
      if (index >= 0) listeners.splice(index, 1)
      return null
    },
    'plugin:event|emit': ({ event, payload }: { event: string; payload?: unknown }) => {
      fire(event, payload ?? null)
      return null
    },
  }

  const bridge: QhInternals = {
    invoke: async (cmd: string, payload: InvokeArgs = {}) => {
      const received = overTheWire(payload)
      calls.push({ cmd, payload: received })
      await Promise.resolve()
      const entry = cmd in table ? table[cmd] : builtIn[cmd]
      if (entry === undefined) throw `unknown command ${cmd}`
      const result = typeof entry === 'function' ? await (entry as CommandHandler)(received) : entry
      return overTheWire(result)
    },
    transformCallback: (fn, once = false) => {
      const id = nextCallback++
      callbacks.set(id, { fn, once })
      return id
    },
    unregisterCallback: (id) => {
      callbacks.delete(id)
    },
  }
  window.__QH_INTERNALS__ = bridge

  return {
    calls,
    callsTo: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.payload),
    answer: (more) => Object.assign(table, more),
    fire,
    listenerCount: (event) => listeners.filter((l) => l.event === event).length,
    listenerIds: (event) => listeners.filter((l) => l.event === event).map((l) => l.id),
    runCallback,
    hasCallback: (id) => callbacks.has(id),
    uninstall: () => {
      if (window.__QH_INTERNALS__ === bridge) delete window.__QH_INTERNALS__
    },
  }
}
