// The native side as these tests see it: the fake bridge with an in-memory key-value store, and promises for
// commands that a test settles itself.
import { vi } from 'vitest'
import { installFakeInternals, type CommandTable, type FakeInternals } from '../../../test/fakeInternals'

/** Store file name to its contents. */
export type StoreFiles = Record<string, Record<string, unknown>>

export type StoreCommand = 'load' | 'get' | 'set' | 'delete' | 'save'

export interface FakeStore {
  files: StoreFiles
  /** The store plugin's commands, for a fake bridge's table. */
  commands: CommandTable
  /** Makes one of the store's commands fail with `reason` from now on. */
  fail(command: StoreCommand, reason: string): void
}

export function fakeStore(files: StoreFiles = {}): FakeStore {
  const opened: string[] = []
  const failures = new Map<StoreCommand, string>()
  const failing = (command: StoreCommand) => {
    const reason = failures.get(command)
    if (reason !== undefined) throw reason
  }
  const fileOf = (rid: number) => {
    const name = opened[rid - 1]
    if (name === undefined) throw `no store with rid ${rid}`
    files[name] ??= {}
    return files[name]
  }
  const commands: CommandTable = {
    'plugin:store|load': ({ path }: { path: string }) => {
      failing('load')
      opened.push(path)
      return opened.length
    },
    'plugin:store|get': ({ rid, key }: { rid: number; key: string }) => {
      failing('get')
      const file = fileOf(rid)
      return key in file ? [file[key], true] : [null, false]
    },
    'plugin:store|set': ({ rid, key, value }: { rid: number; key: string; value: unknown }) => {
      failing('set')
      fileOf(rid)[key] = value
      return null
    },
    'plugin:store|delete': ({ rid, key }: { rid: number; key: string }) => {
      failing('delete')
      const file = fileOf(rid)
      const had = key in file
      delete file[key]
      return had
    },
    'plugin:store|save': () => {
      failing('save')
      return null
    },
  }
  return { files, commands, fail: (command, reason) => void failures.set(command, reason) }
}

export interface FakeNative extends FakeInternals {
  store: FakeStore
}

/** Installs the fake bridge with a store holding `files` and the commands of `table`. */
export function installFakeNative(files: StoreFiles = {}, table: CommandTable = {}): FakeNative {
  const store = fakeStore(files)
  const fake = installFakeInternals({ ...store.commands, ...table })
  return Object.assign(fake, { store })
}

/** A promise with its settle functions, for answering a command when the test says so. */
export interface Deferred<T> {
  promise: Promise<T>
  resolve(value: T): void
  reject(reason: unknown): void
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

/** A console spy that keeps the test output quiet; its calls are the lines written. */
export function quietConsole() {
  return vi.spyOn(console, 'error').mockImplementation(() => {})
}
