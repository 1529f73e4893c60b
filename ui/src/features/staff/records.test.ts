import { describe, expect, it } from 'vitest'
import { parseActionResult, parsePlayerDetail, parseSearchHits, type GmPlayerDetail } from './records'
import { wireDetail } from './testing'

describe('parseSearchHits', () => {
  it.each<[string, unknown, unknown[]]>([
    ['a list of hits', [{ id: 1, name: 'demo', email: 'd@x' }], [{ id: 1, name: 'demo', email: 'd@x' }]],
    ['an id as a text of digits', [{ id: '7', name: 'x', email: 'y' }], [{ id: 7, name: 'x', email: 'y' }]],
    ['missing or mistyped texts as empty', [{ id: 3, name: 5, email: null }], [{ id: 3, name: '', email: '' }]],
    ['entries without a usable id dropped', [null, 'x', { name: 'a' }, { id: 'x7' }, { id: -1 }, { id: 1.5 }, { id: 2 }], [{ id: 2, name: '', email: '' }]],
    ['a second hit of the same id dropped', [{ id: 2, name: 'a' }, { id: 2, name: 'b' }], [{ id: 2, name: 'a', email: '' }]],
    ['data that is not a list', { id: 1 }, []],
    ['no data', undefined, []],
  ])('%s', (_, data, expected) => {
    expect(parseSearchHits(data)).toEqual(expected)
  })
})

describe('parsePlayerDetail', () => {
  it('reads a whole detail', () => {
    const detail = parsePlayerDetail(wireDetail()) as GmPlayerDetail
    expect(detail.user).toMatchObject({ id: 5, name: 'Nachtfalke', email: 'falke@beispiel.de', legion_premium_until: null })
    expect(detail.status.mop).toEqual({ linked: true, online: true, banned: false, ban: null })
    expect(detail.status.legion?.ban).toMatchObject({ permanent: false, banreason: 'Goldverkauf', bannedby: 'admin' })
    expect(detail.wallet).toEqual({ mop: { xts: 1234567 }, legion: { bpc: 0 } })
    expect(detail.characters.mop.nebelgrund.map((c) => c.name)).toEqual(['Falkenauge', 'Nebelklinge'])
    expect(detail.characters.legion[0]).toEqual({ guid: 31, name: 'Teufelsjaeger', level: 110, class: 12, online: true })
  })

  // A part that is missing or of the wrong kind shows as absent; the rest of the detail stays.
  it.each<[string, (data: Record<string, unknown>) => void, (detail: GmPlayerDetail) => void]>([
    ['no status', (d) => delete d.status, (r) => expect(r.status).toEqual({ mop: null, legion: null })],
    ['a status that is a text', (d) => (d.status = 'gesperrt'), (r) => expect(r.status).toEqual({ mop: null, legion: null })],
    [
      'a game status that is not a record, and mistyped flags',
      (d) => (d.status = { mop: 'ja', legion: { linked: 'ja', online: 1, banned: null, ban: 7 } }),
      (r) => expect(r.status).toEqual({ mop: null, legion: { linked: false, online: true, banned: false, ban: null } }),
    ],
    [
      'a ban with mistyped fields',
      (d) => ((d.status as any).legion.ban = { permanent: 'ja', banreason: 5, bandate: 'gestern', unbandate: '1700000000' }),
      (r) => expect(r.status.legion?.ban).toEqual({ permanent: false, banreason: '', bannedby: '', bandate: null, unbandate: 1700000000 }),
    ],
    ['no wallet', (d) => delete d.wallet, (r) => expect(r.wallet).toEqual({ mop: { xts: null }, legion: { bpc: null } })],
    [
      'balances that are not numbers',
      (d) => (d.wallet = { mop: { xts: 'viel' }, legion: null }),
      (r) => expect(r.wallet).toEqual({ mop: { xts: null }, legion: { bpc: null } }),
    ],
    [
      'no characters',
      (d) => delete d.characters,
      (r) => expect(r.characters).toEqual({ mop: { nebelgrund: [], wolkenbruecke: [] }, legion: [] }),
    ],
    [
      'character lists of the wrong kind',
      (d) => (d.characters = { mop: { nebelgrund: 'keine', wolkenbruecke: {} }, legion: { guid: 1, name: 'x' } }),
      (r) => expect(r.characters).toEqual({ mop: { nebelgrund: [], wolkenbruecke: [] }, legion: [] }),
    ],
    [
      'characters without a guid or a name dropped, mistyped fields as missing',
      (d) =>
        ((d.characters as any).legion = [
          null,
          { name: 'OhneGuid', level: 1 },
          { guid: 40, level: 3 },
          { guid: 41, name: 'Gut', level: '70', class: 'Krieger', online: 'ja' },
          { guid: 41, name: 'Doppelt' },
          { guid: 'g-42', name: 'Textguid', level: null },
        ]),
      (r) =>
        expect(r.characters.legion).toEqual([
          { guid: 41, name: 'Gut', level: 70, class: null, online: false },
          { guid: 'g-42', name: 'Textguid', level: null, class: null, online: false },
        ]),
    ],
    [
      'a user record with mistyped texts',
      (d) => (d.user = { id: 5, name: 7, email: null, mop_premium_until: 3, legion_premium_until: '' }),
      (r) => expect(r.user).toMatchObject({ id: 5, name: '', email: '', mop_premium_until: null, legion_premium_until: null }),
    ],
  ])('%s', (_, change, check) => {
    const data = wireDetail()
    change(data)
    const detail = parsePlayerDetail(data)
    expect(detail).not.toBeNull()
    check(detail as GmPlayerDetail)
  })

  it.each<[string, unknown, number | undefined, number | null]>([
    ['data that is not an object', 'kaputt', 5, null],
    ['data that is a list', [wireDetail()], 5, null],
    ['a user without an id takes the id asked for', { user: { name: 'x' } }, 9, 9],
    ['no user and no id asked for', { status: {} }, undefined, null],
    ["the reply's own id first", { user: { id: '12' } }, 9, 12],
  ])('%s', (_, data, asked, id) => {
    expect(parsePlayerDetail(data, asked)?.user.id ?? null).toBe(id)
  })
})

describe('parseActionResult', () => {
  it.each<[string, unknown, unknown]>([
    ['success with a message', { ok: true, message: 'Erledigt.' }, { ok: true, message: 'Erledigt.' }],
    ['success without one', { ok: true }, { ok: true, message: null }],
    ['a failure', { ok: false, message: 'Nein.' }, { ok: false, message: 'Nein.' }],
    ['ok that is not a boolean', { ok: 'ja', message: 5 }, { ok: false, message: null }],
    ['a reply that is no object', ['ok'], { ok: false, message: null }],
    ['an empty message', { ok: true, message: '' }, { ok: true, message: null }],
  ])('%s', (_, body, expected) => {
    expect(parseActionResult(body)).toEqual(expected)
  })
})
