// The native side as these tests see it: the fake bridge plus an in-memory key-value store, and promises for
// commands that a test settles itself.
import { installFakeInternals, type CommandTable, type FakeInternals } from '../../../test/fakeInternals'

export type StoreFiles = Record<string, Record<string, unknown>>

export interface FakeNative extends FakeInternals {
  /** Store file name to its contents. */
  files: StoreFiles
  /** Makes the store's commands fail with `reason` (load, get, set, delete or save). */
  failStore(command: 'load' | 'get' | 'set' | 'delete' | 'save', reason: string): void
}

export function installFakeNative(files: StoreFiles = {}, table: CommandTable = {}): FakeNative {
  const opened: string[] = []
  const failures = new Map<string, string>()
  const fileOf = (rid: number) => {
    const name = opened[rid - 1]
    if (name === undefined) throw `no store with rid ${rid}`
    files[name] ??= {}
    return files[name]
  }
  const failing = (command: string) => {
    const reason = failures.get(command)
    if (reason !== undefined) throw reason
  }
  const fake = installFakeInternals({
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
    ...table,
  })
  return Object.assign(fake, {
    files,
    failStore: (command: string, reason: string) => void failures.set(command, reason),
  })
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
