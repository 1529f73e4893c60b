// Sample staff replies for the tests, and a scripted backend for the staff endpoints that answers from a player
// held in memory (a ban shows after the reload, an unban lifts it). Only tests import this module.
import { installBackend, json, type BackendAnswer, type BackendRoutes, type FakeBackend } from '../../api/testBackend'

/** Unix seconds of a moment in local time (month from 1), so that expected texts do not depend on the zone. */
export function localSeconds(year: number, month: number, day: number, hour: number, minute: number, second: number): number {
  return new Date(year, month - 1, day, hour, minute, second).getTime() / 1000
}

export const STAFF_USER = { id: 2, name: 'gamemaster', email: 'gm@beispiel.de', is_gm: true }
export const PLAYER_USER = { id: 1, name: 'demo', email: 'demo@beispiel.de' }

export const HITS = [
  { id: 5, name: 'Nachtfalke', email: 'falke@beispiel.de' },
  { id: 6, name: 'kira_92', email: 'kira@beispiel.de' },
]

/** The detail of player 5: online on MoP, banned for a time on Legion, characters on all three realms. */
export function wireDetail(): Record<string, unknown> {
  return {
    user: {
      id: 5,
      name: 'Nachtfalke',
      email: 'falke@beispiel.de',
      is_admin: false,
      is_gm: false,
      is_support: false,
      mop_premium_until: new Date(2027, 1, 14, 8, 30, 0).toISOString(),
      legion_premium_until: '',
    },
    status: {
      mop: { linked: true, online: true, banned: false },
      legion: {
        linked: true,
        online: false,
        banned: true,
        ban: {
          permanent: false,
          banreason: 'Goldverkauf',
          bannedby: 'admin',
          bandate: localSeconds(2023, 11, 14, 22, 13, 20),
          unbandate: localSeconds(2023, 11, 15, 22, 13, 20),
        },
      },
    },
    wallet: { mop: { xts: 1234567 }, legion: { bpc: 0 } },
    characters: {
      mop: {
        nebelgrund: [
          { guid: 11, name: 'Falkenauge', level: 90, class: 3, online: true },
          { guid: 12, name: 'Nebelklinge', level: 45, class: 13, online: false },
        ],
        wolkenbruecke: [{ guid: 21, name: 'Wolkenwirker', level: 85, class: 10, online: false }],
      },
      legion: [{ guid: 31, name: 'Teufelsjaeger', level: 110, class: 12, online: true }],
    },
  }
}

export interface FakeStaffBackend {
  backend: FakeBackend
  /** The detail as the backend holds it now. */
  detail: Record<string, unknown>
  /** Every request as "METHOD /path", in order. */
  keys(): string[]
  /** The bodies of the requests to one route key. */
  bodiesOf(key: string): unknown[]
}

type Game = 'mop' | 'legion'

/**
 * A backend for player 5: search hits, the detail, the four account actions (each changes the detail) and the
 * two in-game actions. `routes` replaces or adds answers.
 */
export function fakeStaffBackend(routes: BackendRoutes = {}): FakeStaffBackend {
  const detail = wireDetail()
  const status = detail.status as Record<Game, Record<string, unknown>>
  const wallet = detail.wallet as { mop: { xts: number }; legion: { bpc: number } }
  const gameOf = (body: unknown): Game => ((body as { realm?: string }).realm === 'legion' ? 'legion' : 'mop')
  const ok = (message: string): BackendAnswer => json({ ok: true, message })

  const backend = installBackend({
    'GET /gm/users': json({ ok: true, data: HITS }),
    'GET /gm/users/5': () => json({ ok: true, data: structuredClone(detail) }),
    'GET /gm/users/6': json({ ok: true, data: { ...wireDetail(), user: { id: 6, name: 'kira_92', email: 'kira@beispiel.de' } } }),
    'POST /gm/users/5/ban': ({ body }) => {
      const { reason, hours } = body as { reason: string; hours: number | null }
      status[gameOf(body)] = {
        ...status[gameOf(body)],
        banned: true,
        ban: { permanent: hours === null, banreason: reason, bannedby: 'gamemaster', bandate: localSeconds(2024, 1, 2, 3, 4, 5), unbandate: 0 },
      }
      return ok('Account gesperrt.')
    },
    'POST /gm/users/5/unban': ({ body }) => {
      status[gameOf(body)] = { ...status[gameOf(body)], banned: false, ban: undefined }
      return ok('Sperre aufgehoben.')
    },
    'POST /gm/users/5/wallet': ({ body }) => {
      const { amount } = body as { amount: number }
      if (gameOf(body) === 'mop') wallet.mop.xts += amount
      else wallet.legion.bpc += amount
      return ok('Guthaben geändert.')
    },
    'POST /gm/users/5/essence': () => ok('Premium-Zeit geändert.'),
    'POST /gm/soap/teleport': ok('Charakter teleportiert.'),
    'POST /gm/soap/mail': ok('Post verschickt.'),
    ...routes,
  })
  return {
    backend,
    detail,
    keys: () => backend.requests().map((request) => `${request.method} ${request.path}`),
    bodiesOf: (key) => backend.requestsTo(key).map((request) => request.body),
  }
}
