// Key-value store files (JSON documents in the app's data folder), through the store plugin.
import { invoke } from './core'

export interface StoreOptions {
  /** Save the file after every change (true), or not at all unless save() is called (false). */
  autoSave?: boolean
}

/** One open store file, addressed by the resource id that the shell handed out when it was loaded. */
export class Store {
  private constructor(
    readonly rid: number,
    readonly path: string,
  ) {}

  /** Opens (or creates) the store file `path`, e.g. "settings.json". Saves automatically unless told not to. */
  static async load(path: string, options: StoreOptions = {}): Promise<Store> {
    const rid = await invoke<number>('plugin:store|load', {
      path,
      options: { autoSave: options.autoSave ?? true },
    })
    return new Store(rid, path)
  }

  /** The value under `key`, or undefined when the key is absent. */
  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key })
    return exists ? value : undefined
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke<void>('plugin:store|set', { rid: this.rid, key, value })
  }

  async has(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|has', { rid: this.rid, key })
  }

  /** Removes `key`; resolves with whether it was there. */
  async delete(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|delete', { rid: this.rid, key })
  }

  async clear(): Promise<void> {
    await invoke<void>('plugin:store|clear', { rid: this.rid })
  }

  async reset(): Promise<void> {
    await invoke<void>('plugin:store|reset', { rid: this.rid })
  }

  async keys(): Promise<string[]> {
    return invoke<string[]>('plugin:store|keys', { rid: this.rid })
  }

  async values<T = unknown>(): Promise<T[]> {
    return invoke<T[]>('plugin:store|values', { rid: this.rid })
  }

  async entries<T = unknown>(): Promise<[string, T][]> {
    return invoke<[string, T][]>('plugin:store|entries', { rid: this.rid })
  }

  async length(): Promise<number> {
    return invoke<number>('plugin:store|length', { rid: this.rid })
  }

  /** Reads the file again, dropping unsaved changes. */
  async reload(): Promise<void> {
    await invoke<void>('plugin:store|reload', { rid: this.rid })
  }

  /** Writes the file now. */
  async save(): Promise<void> {
    await invoke<void>('plugin:store|save', { rid: this.rid })
  }
}

/** Shorthand for Store.load. */
export function load(path: string, options?: StoreOptions): Promise<Store> {
  return Store.load(path, options)
}
