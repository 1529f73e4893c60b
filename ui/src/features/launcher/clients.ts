// The two game clients, their downloads and the record of one download job.
import { FILES_ORIGIN } from '../../config'

/** A game client: the realm type of the native commands and the prefix of its store key. */
export type ClientKey = 'mop' | 'legion'

export const CLIENT_KEYS: readonly ClientKey[] = ['mop', 'legion']

/** Short client labels (launch hint, resume notice). */
export const CLIENT_LABELS: Record<ClientKey, string> = {
  mop: 'MoP',
  legion: 'Legion',
}

export type VariantKey = 'full' | 'minimal'

export interface ClientDownload {
  label: string
  /** Text and bar colour of the client. */
  color: string
  /** Face of the selected client button. */
  bg: string
  /** Border of the selected client button. */
  border: string
  /** Manifest URL per variant. */
  types: Record<VariantKey, string>
}

function manifestUrl(client: ClientKey, version: string, variant: VariantKey): string {
  return `${FILES_ORIGIN}/files/clients/${client}/${version}/${variant}/manifest.json`
}

export const CLIENT_DOWNLOADS: Record<ClientKey, ClientDownload> = {
  mop: {
    label: 'Mists of Pandaria',
    color: '#facc15',
    bg: 'rgba(255,255,255,0.05)',
    border: '#facc15',
    types: {
      full: manifestUrl('mop', '5.4.8', 'full'),
      minimal: manifestUrl('mop', '5.4.8', 'minimal'),
    },
  },
  legion: {
    label: 'Legion',
    color: '#34d399',
    bg: 'rgba(255,255,255,0.05)',
    border: '#34d399',
    types: {
      full: manifestUrl('legion', '7.3.5', 'full'),
      minimal: manifestUrl('legion', '7.3.5', 'minimal'),
    },
  },
}

export interface Variant {
  key: VariantKey
  /** Label of the variant button. */
  label: string
  /** Label under the progress heading. */
  short: string
}

export const VARIANTS: readonly Variant[] = [
  { key: 'full', label: 'Komplett (Vollinstallation)', short: 'Komplett' },
  { key: 'minimal', label: 'Minimal (Patch für eigenen Client)', short: 'Minimal' },
]

/** One download as it is stored and resumed. `client` and `variant` may be missing in an old record. */
export interface DownloadJob {
  manifestUrl: string
  installPath: string
  client?: string
  variant?: string
}

export function isClientKey(value: unknown): value is ClientKey {
  return value === 'mop' || value === 'legion'
}

/** The client's executable as an unpacked download lays it out: "Wow.exe" inside the install folder. */
export const CLIENT_EXECUTABLE = 'Wow.exe'

/**
 * The path of the client's executable inside an install folder, joined with the separator the folder's path
 * already uses (a backslash for a path written with backslashes only, else a slash).
 */
export function executableInFolder(folder: string): string {
  if (folder === '') return CLIENT_EXECUTABLE
  if (folder.endsWith('/') || folder.endsWith('\\')) return folder + CLIENT_EXECUTABLE
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/'
  return folder + separator + CLIENT_EXECUTABLE
}

/** The separator a path uses: a backslash for a path written with backslashes only, else a slash. */
function separatorOf(path: string): '/' | '\\' {
  return path.includes('\\') && !path.includes('/') ? '\\' : '/'
}

/**
 * A path's segments with "." dropped and ".." taken back, the way the system reads them when no link is on the
 * way; the first segment of an absolute path is the empty text (or a drive such as "D:").
 */
function segmentsOf(path: string): string[] {
  const separator = separatorOf(path)
  const parts = path.split(separator)
  const segments: string[] = [parts[0]]
  for (const part of parts.slice(1)) {
    if (part === '' || part === '.') continue
    if (part === '..') {
      if (segments.length > 1) segments.pop()
      continue
    }
    segments.push(part)
  }
  return segments
}

/** The folder that holds the file `path` names, in the same notation; the empty text for a bare name. */
export function folderOfExecutable(path: string): string {
  const segments = segmentsOf(path)
  if (segments.length <= 1) return ''
  const folder = segments.slice(0, -1)
  return folder.length === 1 ? folder[0] + separatorOf(path) : folder.join(separatorOf(path))
}

/** Whether two folder paths name the same folder as text: separators at the end, "." and ".." aside. */
export function sameFolder(a: string, b: string): boolean {
  if (a === '' || b === '') return false
  const left = segmentsOf(a)
  const right = segmentsOf(b)
  return left.length === right.length && left.every((segment, index) => segment === right[index])
}

/**
 * Whether a download into `folder` lands where the client of `storedPath` lies: the folder that holds its
 * executable, or the folder itself when the stored path names one.
 */
export function holdsClientOf(folder: string, storedPath: string): boolean {
  if (storedPath === '') return false
  return sameFolder(folder, folderOfExecutable(storedPath)) || sameFolder(folder, storedPath)
}
