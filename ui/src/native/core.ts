// The page side of the desktop shell: typed access to the bridge object that the shell injects into the main
// frame of window "main" at document start. Everything in src/native/ goes through here; components do not touch
// the bridge directly.

/** Arguments of a command: a JSON object (or other JSON value), or raw bytes. */
export type InvokeArgs = Record<string, unknown> | unknown[] | Uint8Array

/** What the shell defines as window.__QH_INTERNALS__. */
export interface QhInternals {
  /** Runs a command; resolves with its JSON result or rejects with its error (usually a string). */
  invoke(cmd: string, payload?: InvokeArgs): Promise<unknown>
  /** Registers a page callback that native code may run; returns its id. `once` drops it after one call. */
  transformCallback(fn: (payload: never) => void, once?: boolean): number
  /** Drops a callback registered with transformCallback. */
  unregisterCallback(id: number): void
}

declare global {
  interface Window {
    __QH_INTERNALS__?: QhInternals
  }
}

/** The shell's bridge, or an error that says it is missing (a plain browser, a test without a fake). */
export function internals(): QhInternals {
  const bridge = typeof window === 'undefined' ? undefined : window.__QH_INTERNALS__
  if (bridge === undefined || bridge === null) {
    throw new Error('The desktop shell is not available: window.__QH_INTERNALS__ is missing')
  }
  return bridge
}

/** True when the page runs inside the desktop shell. */
export function isShell(): boolean {
  return typeof window !== 'undefined' && window.__QH_INTERNALS__ != null
}

/**
 * Calls a command of the program (`check_realmlist`, ...) or of a plugin (`plugin:<plugin>|<command>`).
 * Resolves with the command's result; rejects with its error text (or with an Error when the shell is missing).
 */
export async function invoke<T>(cmd: string, payload: InvokeArgs = {}): Promise<T> {
  return (await internals().invoke(cmd, payload)) as T
}

/** Registers `fn` as a callback that native code can run; returns the callback's id. */
export function transformCallback<T = unknown>(fn: (payload: T) => void, once = false): number {
  return internals().transformCallback(fn as (payload: never) => void, once)
}

/** Drops a callback registered with transformCallback. Does nothing when the shell is missing. */
export function unregisterCallback(id: number): void {
  if (isShell()) internals().unregisterCallback(id)
}
