// The signed-in user record and the dashboard as the backend sends them, and what the portal reads from them.
import { BACKEND_ORIGIN } from '../config'

/** The user record (reply key `user` of GET /me; `data.user` of login and registration). */
export interface User {
  id?: number | string
  name?: string | null
  email?: string | null
  avatar?: string | null
  is_admin?: unknown
  is_gm?: unknown
  is_support?: unknown
  wallet_xts_mop?: number | string | null
  wallet_bpc_legion?: number | string | null
  [field: string]: unknown
}

/** The `data` object of GET /dashboard, kept whole. */
export interface Dashboard {
  user?: User | null
  [field: string]: unknown
}

/** A balance as a number: numbers and numeric texts count (0 too); anything else is no balance. */
function balance(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value)
    return Number.isFinite(parsed) ? parsed : null
  }
  return null
}

export interface Balances {
  /** `wallet_xts_mop`: the MoP side's currency. */
  xts: number | null
  /** `wallet_bpc_legion`: the Legion side's currency. */
  bpc: number | null
}

/** The balances to show: the dashboard's user record first, else the signed-in user record, else none. */
export function balancesOf(dashboard: Dashboard | null | undefined, user: User | null | undefined): Balances {
  const pick = (field: 'wallet_xts_mop' | 'wallet_bpc_legion') =>
    balance(dashboard?.user?.[field]) ?? balance(user?.[field])
  return { xts: pick('wallet_xts_mop'), bpc: pick('wallet_bpc_legion') }
}

/** The avatar path: the dashboard's user record first, else the signed-in user record; an empty text is none. */
export function avatarPathOf(dashboard: Dashboard | null | undefined, user: User | null | undefined): string | null {
  for (const candidate of [dashboard?.user?.avatar, user?.avatar]) {
    if (typeof candidate === 'string' && candidate !== '') return candidate
  }
  return null
}

/**
 * Where an image path that the backend gives is loaded from: the backend origin, "/", the path. A full http(s)
 * address is used as it is, and a leading "/" of the path is not doubled.
 */
export function backendImageUrl(path: string): string {
  if (/^https?:\/\//i.test(path)) return path
  return `${BACKEND_ORIGIN}/${path.replace(/^\/+/, '')}`
}

/** The display name, or null when the record has none. */
export function displayName(user: User | null | undefined): string | null {
  return typeof user?.name === 'string' && user.name !== '' ? user.name : null
}
