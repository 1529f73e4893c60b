import { configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, json, text, type BackendAnswer } from '../../api/testBackend'
import type { User } from '../../lib/user'
import { GmPanel } from './GmPanel'
import { fakeStaffBackend, HITS, localSeconds, PLAYER_USER, STAFF_USER, wireDetail, type FakeStaffBackend } from './testing'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })
configure({ asyncUtilTimeout: 5_000 })

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

type Events = ReturnType<typeof userEvent.setup>

function renderPanel(user: User | null = STAFF_USER, token: string | null = 'tok-gm') {
  const view = render(<GmPanel token={token} user={user} />)
  return { ...view, events: userEvent.setup({ delay: null }) }
}

const searchField = () => screen.getByPlaceholderText('Name, E-Mail, ID, Charakter…')
const details = () => screen.getByRole('region', { name: 'Spielerdetails' })
const card = (label: string) => screen.getByRole('region', { name: label })
const mopCard = () => card('Mists of Pandaria')
const legionCard = () => card('Legion / Veltharion')
const inCard = (label: string) => within(card(label))
/** One section of a card: "Bann", "Wallet" or "Premium". */
const inSection = (cardLabel: string, section: Section) => within(within(card(cardLabel)).getByRole('group', { name: section }))
type Section = 'Bann' | 'Wallet' | 'Premium'

/** The panel with player 5's detail shown, chosen from a search. */
async function playerShown(staff: FakeStaffBackend = fakeStaffBackend(), name = 'Nachtfalke') {
  const panel = renderPanel()
  await panel.events.type(searchField(), 'falke{Enter}')
  await panel.events.click(await screen.findByRole('button', { name: /Nachtfalke/ }))
  await screen.findByRole('heading', { name })
  return { ...panel, staff }
}

/** Waits until the detail has been reloaded after an action and is drawn again. */
async function reloaded(staff: FakeStaffBackend, before: number) {
  await waitFor(() => expect(staff.keys().filter((key) => key === 'GET /gm/users/5').length).toBeGreaterThan(before))
  await screen.findByRole('heading', { name: 'Nachtfalke' })
}

const detailLoads = (staff: FakeStaffBackend) => staff.keys().filter((key) => key === 'GET /gm/users/5').length

describe('GmPanel access', () => {
  it.each<[string, User | null]>([
    ['a player', PLAYER_USER],
    ['no user record yet', null],
    ['flags that are all false', { id: 9, name: 'x', is_admin: false, is_gm: 0, is_support: '' }],
  ])('%s sees only "Kein Zugriff."', async (_, user) => {
    const staff = fakeStaffBackend()
    renderPanel(user)
    expect(screen.getByText('Kein Zugriff.')).toHaveClass('text-[14px]', 'text-[#555]')
    expect(screen.queryByRole('button')).toBeNull()
    expect(screen.queryByRole('textbox')).toBeNull()
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(staff.keys()).toEqual([])
  })

  it.each<[string, User]>([
    ['an admin', { id: 3, name: 'admin', is_admin: true, is_gm: true }],
    ['a gamemaster', STAFF_USER],
    ['a supporter', { id: 4, name: 'helfer', is_support: true }],
  ])('%s sees the tabs and the search', (_, user) => {
    fakeStaffBackend()
    renderPanel(user)
    expect(screen.queryByText('Kein Zugriff.')).toBeNull()
    expect(screen.getByRole('button', { name: 'Spieler' })).toHaveAttribute('aria-pressed', 'true')
    expect(screen.getByRole('button', { name: 'Tickets' })).toHaveAttribute('aria-pressed', 'false')
    expect(searchField()).toBeInTheDocument()
  })
})

describe('GmPanel tabs', () => {
  it('shows the staff ticket view under "Tickets" and the player search under "Spieler"', async () => {
    const staff = fakeStaffBackend({ 'GET /support-chats': json([]) })
    const { events } = renderPanel()
    await events.click(screen.getByRole('button', { name: 'Tickets' }))
    expect(screen.getByRole('button', { name: 'Tickets' })).toHaveAttribute('aria-pressed', 'true')
    expect(screen.getByRole('region', { name: 'Tickets' })).toBeInTheDocument()
    expect(screen.queryByPlaceholderText('Name, E-Mail, ID, Charakter…')).toBeNull()
    await waitFor(() => expect(staff.keys()).toContain('GET /support-chats'))
    await events.click(screen.getByRole('button', { name: 'Spieler' }))
    expect(searchField()).toBeInTheDocument()
    expect(screen.queryByRole('region', { name: 'Tickets' })).toBeNull()
  })

  it('starts at "Spieler" with nothing found whenever the panel is shown again', async () => {
    fakeStaffBackend({ 'GET /support-chats': json([]) })
    const { events, unmount } = await playerShown()
    await events.click(screen.getByRole('button', { name: 'Tickets' }))
    unmount()
    renderPanel()
    expect(screen.getByRole('button', { name: 'Spieler' })).toHaveAttribute('aria-pressed', 'true')
    expect(searchField()).toHaveValue('')
    expect(screen.getByText('Enter drücken zum Suchen.')).toBeInTheDocument()
    expect(screen.getByText('Spieler aus der Suche wählen.')).toBeInTheDocument()
  })
})

describe('GmPanel search', () => {
  it('searches on Enter with the text as typed; typing alone sends nothing', async () => {
    const staff = fakeStaffBackend()
    const { events } = renderPanel()
    await events.type(searchField(), ' a&b #1 ')
    expect(staff.keys()).toEqual([])
    await events.keyboard('{Enter}')
    await waitFor(() => expect(staff.keys()).toEqual([`GET /gm/users?q=${encodeURIComponent(' a&b #1 ')}`]))
  })

  it('shows "Suche…" while searching, then one row per hit', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const staff = fakeStaffBackend({ 'GET /gm/users': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    const { events } = renderPanel()
    expect(screen.getByText('Enter drücken zum Suchen.')).toBeInTheDocument()
    await events.type(searchField(), 'a{Enter}')
    const loader = await screen.findByRole('status')
    expect(loader).toHaveTextContent('Suche…')
    expect(loader.querySelector('svg.animate-spin')).not.toBeNull()
    await waitFor(() => expect(staff.keys()).toHaveLength(1))
    release(json({ ok: true, data: HITS }))
    const rows = within(await screen.findByRole('list', { name: 'Suchergebnisse' })).getAllByRole('button')
    expect(rows.map((row) => row.textContent)).toEqual(['Nachtfalke#5 · falke@beispiel.de', 'kira_92#6 · kira@beispiel.de'])
  })

  it.each<[string, BackendAnswer]>([
    ['no hits', json({ ok: true, data: [] })],
    ['a reply without ok', json({ message: 'Keine Berechtigung.' }, 403)],
  ])('shows "Enter drücken zum Suchen." after %s', async (_, answer) => {
    fakeStaffBackend({ 'GET /gm/users': answer })
    const { events } = renderPanel()
    await events.type(searchField(), 'niemand{Enter}')
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull())
    expect(screen.getByText('Enter drücken zum Suchen.')).toBeInTheDocument()
  })

  it('keeps the hits when a later search fails, and the window keeps working', async () => {
    const staff = fakeStaffBackend()
    const { events } = renderPanel()
    await events.type(searchField(), 'a{Enter}')
    await screen.findByRole('list', { name: 'Suchergebnisse' })
    staff.backend.route({ 'GET /gm/users': text('<html>502</html>', 502) })
    await events.type(searchField(), 'b{Enter}')
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('GM user search failed:')))
    expect(screen.getAllByRole('button', { name: /#\d/ })).toHaveLength(2)
    await events.click(screen.getByRole('button', { name: /Nachtfalke/ }))
    expect(await screen.findByRole('heading', { name: 'Nachtfalke' })).toBeInTheDocument()
  })

  it('marks the row of the player shown', async () => {
    const { events } = await playerShown()
    expect(screen.getByRole('button', { name: /Nachtfalke/ })).toHaveAttribute('aria-current', 'true')
    expect(screen.getByRole('button', { name: /Nachtfalke/ })).toHaveClass('bg-[#e879f9]/5')
    expect(screen.getByRole('button', { name: /kira_92/ })).not.toHaveAttribute('aria-current')
    await events.click(screen.getByRole('button', { name: /kira_92/ }))
    await screen.findByRole('heading', { name: 'kira_92' })
    expect(screen.getByRole('button', { name: /kira_92/ })).toHaveAttribute('aria-current', 'true')
  })
})

describe('GmPanel detail', () => {
  it('keeps the placeholder while the first detail loads, then "Lade…" while another one loads', async () => {
    const hold: { release: (answer: BackendAnswer) => void } = { release: () => {} }
    const staff = fakeStaffBackend({ 'GET /gm/users/6': () => new Promise<BackendAnswer>((resolve) => (hold.release = resolve)) })
    staff.backend.route({ 'GET /gm/users/5': () => new Promise<BackendAnswer>((resolve) => (hold.release = resolve)) })
    const { events } = renderPanel()
    await events.type(searchField(), 'a{Enter}')
    await events.click(await screen.findByRole('button', { name: /Nachtfalke/ }))
    await waitFor(() => expect(staff.keys()).toContain('GET /gm/users/5'))
    expect(within(details()).getByText('Spieler aus der Suche wählen.')).toBeInTheDocument()
    hold.release(json({ ok: true, data: wireDetail() }))
    await screen.findByRole('heading', { name: 'Nachtfalke' })
    await events.click(screen.getByRole('button', { name: /kira_92/ }))
    expect(within(details()).getByRole('status')).toHaveTextContent('Lade…')
    expect(screen.queryByRole('heading', { name: 'Nachtfalke' })).toBeNull()
    await waitFor(() => expect(staff.keys()).toContain('GET /gm/users/6'))
    hold.release(json({ message: 'kaputt' }, 500))
    // A failed reply leaves the previous player on screen.
    expect(await screen.findByRole('heading', { name: 'Nachtfalke' })).toBeInTheDocument()
  })

  it('shows the header with initial, name, role badge, id and e-mail', async () => {
    const staff = fakeStaffBackend()
    staff.detail.user = { ...(staff.detail.user as object), name: 'ömer', is_gm: true }
    await playerShown(staff, 'ömer')
    const heading = screen.getByRole('heading', { name: 'ömer' })
    expect(heading).toHaveClass('text-[13px]', 'font-bold', 'text-[#c8a030]')
    expect(heading.parentElement).toHaveTextContent('ömerGamemaster')
    expect(within(details()).getByText('Ö')).toHaveClass('text-[#4ade80]')
    expect(within(details()).getByText('#5 · falke@beispiel.de')).toBeInTheDocument()
  })

  it('shows a linked account: online state, wallet in de-DE form, premium end', async () => {
    await playerShown()
    const mop = inCard('Mists of Pandaria')
    expect(mop.getByText('Online')).toBeInTheDocument()
    expect(mop.getByText('XTS').nextElementSibling).toHaveTextContent('1.234.567')
    expect(mop.getByText('Premium bis').nextElementSibling).toHaveTextContent('14.02.2027, 08:30:00')
    expect(mop.getByRole('button', { name: 'Bannen' })).toBeInTheDocument()
    const legion = inCard('Legion / Veltharion')
    expect(legion.getByText('Offline')).toBeInTheDocument()
    expect(legion.getByText('BPC').nextElementSibling).toHaveTextContent('0')
    expect(legion.getByText('Premium bis').nextElementSibling).toHaveTextContent('—')
  })

  it.each<[string, Record<string, unknown>, string, string]>([
    [
      'a temporary ban shows both times',
      { permanent: false, banreason: 'Goldverkauf', bannedby: 'admin', bandate: localSeconds(2023, 11, 14, 22, 13, 20), unbandate: localSeconds(2023, 11, 15, 22, 13, 20) },
      'Temporär gebannt',
      'von admin · 14.11.2023, 22:13:20 · bis 15.11.2023, 22:13:20',
    ],
    [
      'a permanent ban shows only the ban time',
      { permanent: true, banreason: 'Cheat', bannedby: 'gamemaster', bandate: localSeconds(2024, 3, 4, 5, 6, 7), unbandate: localSeconds(2024, 3, 4, 5, 6, 7) },
      'Permanent gebannt',
      'von gamemaster · 04.03.2024, 05:06:07',
    ],
    ['a ban without times', { permanent: false, banreason: 'x', bannedby: 'admin', bandate: 0 }, 'Temporär gebannt', 'von admin · — · bis —'],
  ])('%s', async (_, ban, title, line) => {
    const staff = fakeStaffBackend()
    ;(staff.detail.status as any).legion.ban = ban
    await playerShown(staff)
    const box = inSection(LEGION, 'Bann')
    expect(box.getByText(title)).toHaveClass('text-[#f87171]')
    expect(box.getByText(line)).toBeInTheDocument()
    expect(box.getByText(String(ban.banreason))).toBeInTheDocument()
    expect(box.getByRole('button', { name: 'Entbannen' })).toBeEnabled()
    expect(inCard('Legion / Veltharion').queryByRole('button', { name: 'Bannen' })).toBeNull()
  })

  it.each<[string, unknown]>([
    ['linked false', { linked: false, online: true }],
    ['no status', undefined],
    ['a status that is a text', 'ja'],
  ])('a game with %s shows only its label and "Kein Account verknüpft."', async (_, status) => {
    const staff = fakeStaffBackend()
    ;(staff.detail.status as any).mop = status
    await playerShown(staff)
    const mop = mopCard()
    expect(mop).toHaveTextContent(/^Mists of PandariaKein Account verknüpft\.$/)
    expect(within(mop).queryByRole('button')).toBeNull()
  })

  it('lists the characters of the three realms, with level and class, leaving out an empty realm', async () => {
    const staff = fakeStaffBackend()
    ;(staff.detail.characters as any).mop.wolkenbruecke = []
    await playerShown(staff)
    const panel = screen.getByRole('region', { name: 'Charaktere' })
    expect(within(panel).getAllByRole('heading').map((h) => h.textContent)).toEqual(['Charaktere', 'Nebelgrund', 'Veltharion'])
    const rows = within(within(panel).getByRole('list', { name: 'Nebelgrund' })).getAllByRole('button')
    expect(rows.map((row) => row.textContent)).toEqual(['FalkenaugeLvl 90Jäger', 'NebelklingeLvl 45—'])
    expect(rows.map((row) => row.dataset.online)).toEqual(['true', 'false'])
    expect(within(panel).getByRole('button', { name: /Teufelsjaeger/ })).toHaveTextContent('Lvl 110Dämonenjäger')
  })

  it('holds only its heading when every realm is empty, and a detail missing parts shows them as absent', async () => {
    const staff = fakeStaffBackend({
      'GET /gm/users/5': json({ ok: true, data: { user: { id: 5, name: 'Nachtfalke' }, status: null, wallet: 'leer', characters: { legion: 'keine' } } }),
    })
    await playerShown(staff)
    const panel = screen.getByRole('region', { name: 'Charaktere' })
    expect(panel).toHaveTextContent(/^Charaktere$/)
    expect(mopCard()).toHaveTextContent('Kein Account verknüpft.')
    expect(legionCard()).toHaveTextContent('Kein Account verknüpft.')
    expect(within(details()).getByText('#5 ·')).toBeInTheDocument()
  })

  it('shows "—" for a missing balance', async () => {
    const staff = fakeStaffBackend()
    staff.detail.wallet = { mop: {}, legion: { bpc: 'viel' } }
    await playerShown(staff)
    expect(inCard('Mists of Pandaria').getByText('XTS').nextElementSibling).toHaveTextContent('—')
    expect(inCard('Legion / Veltharion').getByText('BPC').nextElementSibling).toHaveTextContent('—')
  })
})

const SECTION_OF: Record<string, Section> = { Bannen: 'Bann', 'Wallet anpassen': 'Wallet', 'Premium anpassen': 'Premium' }

/** Opens a card's form by its button and fills the fields by their labels; the values are typed as given. */
async function fill(events: Events, cardLabel: string, open: string, fields: Record<string, string>) {
  const section = () => inSection(cardLabel, SECTION_OF[open])
  await events.click(section().getByRole('button', { name: open }))
  for (const [label, value] of Object.entries(fields)) {
    const field = section().getByPlaceholderText(label)
    await events.clear(field)
    if (value !== '') await events.type(field, value)
  }
}

async function openCharacter(events: Events, name: string) {
  await events.click(screen.getByRole('button', { name: new RegExp(name) }))
  return screen.getByRole('dialog', { name })
}

async function fillDialog(events: Events, fields: Record<string, string>) {
  const dialog = screen.getByRole('dialog')
  for (const [label, value] of Object.entries(fields)) await events.type(within(dialog).getByPlaceholderText(label), value)
}

const MOP = 'Mists of Pandaria'
const LEGION = 'Legion / Veltharion'

describe('GmPanel request bodies', () => {
  // [case, what the staff member does, the request, its body]
  it.each<[string, (events: Events) => Promise<void>, string, unknown]>([
    [
      'a ban for 24 hours, the reason as typed',
      async (e) => {
        await fill(e, MOP, 'Bannen', { 'Grund (Pflicht)': '  Cheat  ', 'Stunden (leer = permanent)': '24' })
        await e.click(inCard(MOP).getByRole('button', { name: 'Bann bestätigen' }))
      },
      'POST /gm/users/5/ban',
      { realm: 'mop', reason: '  Cheat  ', hours: 24 },
    ],
    [
      'a ban with the hours empty is permanent',
      async (e) => {
        await fill(e, MOP, 'Bannen', { 'Grund (Pflicht)': 'Cheat' })
        await e.click(inCard(MOP).getByRole('button', { name: 'Bann bestätigen' }))
      },
      'POST /gm/users/5/ban',
      { realm: 'mop', reason: 'Cheat', hours: null },
    ],
    [
      'a ban of 0 hours is permanent',
      async (e) => {
        await fill(e, MOP, 'Bannen', { 'Grund (Pflicht)': 'Cheat', 'Stunden (leer = permanent)': '0' })
        await e.click(inCard(MOP).getByRole('button', { name: 'Bann bestätigen' }))
      },
      'POST /gm/users/5/ban',
      { realm: 'mop', reason: 'Cheat', hours: null },
    ],
    [
      'an unban, without a reason',
      (e) => e.click(inCard(LEGION).getByRole('button', { name: 'Entbannen' })),
      'POST /gm/users/5/unban',
      { realm: 'legion', reason: null },
    ],
    [
      'a negative wallet change',
      async (e) => {
        await fill(e, MOP, 'Wallet anpassen', { '± Betrag': '-250', Grund: ' Rückbuchung ' })
        await e.click(inSection(MOP, 'Wallet').getByRole('button', { name: 'Bestätigen' }))
      },
      'POST /gm/users/5/wallet',
      { realm: 'mop', amount: -250, reason: ' Rückbuchung ' },
    ],
    [
      'a wallet change on Legion',
      async (e) => {
        await fill(e, LEGION, 'Wallet anpassen', { '± Betrag': '100', Grund: 'Event' })
        await e.click(inSection(LEGION, 'Wallet').getByRole('button', { name: 'Bestätigen' }))
      },
      'POST /gm/users/5/wallet',
      { realm: 'legion', amount: 100, reason: 'Event' },
    ],
    [
      'premium days',
      async (e) => {
        await fill(e, LEGION, 'Premium anpassen', { '± Tage': '30', Grund: 'Gutschein' })
        await e.click(inSection(LEGION, 'Premium').getByRole('button', { name: 'Bestätigen' }))
      },
      'POST /gm/users/5/essence',
      { realm: 'legion', days: 30, reason: 'Gutschein' },
    ],
    [
      'negative premium days',
      async (e) => {
        await fill(e, MOP, 'Premium anpassen', { '± Tage': '-7', Grund: 'Korrektur' })
        await e.click(inSection(MOP, 'Premium').getByRole('button', { name: 'Bestätigen' }))
      },
      'POST /gm/users/5/essence',
      { realm: 'mop', days: -7, reason: 'Korrektur' },
    ],
    [
      'a teleport to a preset, texts trimmed',
      async (e) => {
        await openCharacter(e, 'Falkenauge')
        await fillDialog(e, { 'Ziel (z.B. dalaran, org, sw, shatt)': 'irgendwo', 'Grund (Pflicht)': '  steckt fest  ' })
        await e.click(screen.getByRole('button', { name: 'shatt' }))
        await e.click(screen.getByRole('button', { name: 'Teleportieren' }))
      },
      'POST /gm/soap/teleport',
      { realm: 'nebelgrund', character: 'Falkenauge', location: 'shatt', reason: 'steckt fest' },
    ],
    [
      'a teleport to a typed target',
      async (e) => {
        await openCharacter(e, 'Teufelsjaeger')
        await fillDialog(e, { 'Ziel (z.B. dalaran, org, sw, shatt)': '  Eisenschmiede ', 'Grund (Pflicht)': 'Quest' })
        await e.click(screen.getByRole('button', { name: 'Teleportieren' }))
      },
      'POST /gm/soap/teleport',
      { realm: 'legion', character: 'Teufelsjaeger', location: 'Eisenschmiede', reason: 'Quest' },
    ],
    [
      'a mail with items, texts trimmed',
      async (e) => {
        await openCharacter(e, 'Wolkenwirker')
        await e.click(screen.getByRole('button', { name: 'Mail / Items' }))
        await fillDialog(e, {
          Betreff: ' Entschädigung ',
          Nachricht: ' Sorry für den Ausfall. ',
          'Items (optional, z.B. 12345:1 67890:5)': '  12345:1 67890:5 ',
          'Grund (Pflicht)': ' Ausfall ',
        })
        await e.click(screen.getByRole('button', { name: 'Senden' }))
      },
      'POST /gm/soap/mail',
      {
        realm: 'wolkenbruecke',
        character: 'Wolkenwirker',
        subject: 'Entschädigung',
        message: 'Sorry für den Ausfall.',
        items: '12345:1 67890:5',
        reason: 'Ausfall',
      },
    ],
    [
      'a mail whose items are only blanks leaves them out',
      async (e) => {
        await openCharacter(e, 'Falkenauge')
        await e.click(screen.getByRole('button', { name: 'Mail / Items' }))
        await fillDialog(e, { Betreff: 'Hallo', Nachricht: 'Text', 'Items (optional, z.B. 12345:1 67890:5)': '   ', 'Grund (Pflicht)': 'Info' })
        await e.click(screen.getByRole('button', { name: 'Senden' }))
      },
      'POST /gm/soap/mail',
      { realm: 'nebelgrund', character: 'Falkenauge', subject: 'Hallo', message: 'Text', reason: 'Info' },
    ],
  ])('%s', async (_, act, key, body) => {
    const { events, staff } = await playerShown()
    await act(events)
    await waitFor(() => expect(staff.bodiesOf(key)).toHaveLength(1))
    expect(staff.bodiesOf(key)[0]).toStrictEqual(body)
    expect(staff.backend.requestsTo(key)[0].headers).toMatchObject({ authorization: 'Bearer tok-gm', 'content-type': 'application/json' })
  })
})

describe('GmPanel refuses what cannot be sent', () => {
  // [case, card, form button, fields, confirming button]
  it.each<[string, string, string, Record<string, string>, string]>([
    ['a ban reason of blanks', MOP, 'Bannen', { 'Grund (Pflicht)': '   ', 'Stunden (leer = permanent)': '24' }, 'Bann bestätigen'],
    ['negative ban hours', MOP, 'Bannen', { 'Grund (Pflicht)': 'x', 'Stunden (leer = permanent)': '-3' }, 'Bann bestätigen'],
    ['fractional ban hours', MOP, 'Bannen', { 'Grund (Pflicht)': 'x', 'Stunden (leer = permanent)': '1.5' }, 'Bann bestätigen'],
    ['an empty amount', MOP, 'Wallet anpassen', { Grund: 'x' }, 'Bestätigen'],
    ['a fractional amount', MOP, 'Wallet anpassen', { '± Betrag': '2.5', Grund: 'x' }, 'Bestätigen'],
    ['a wallet reason of blanks', MOP, 'Wallet anpassen', { '± Betrag': '5', Grund: '  ' }, 'Bestätigen'],
    ['empty premium days', LEGION, 'Premium anpassen', { Grund: 'x' }, 'Bestätigen'],
    ['fractional premium days', LEGION, 'Premium anpassen', { '± Tage': '0.5', Grund: 'x' }, 'Bestätigen'],
    ['a premium reason of blanks', LEGION, 'Premium anpassen', { '± Tage': '3', Grund: ' ' }, 'Bestätigen'],
  ])('%s', async (_, cardLabel, open, fields, confirm) => {
    const { events, staff } = await playerShown()
    await fill(events, cardLabel, open, fields)
    const button = inSection(cardLabel, SECTION_OF[open]).getByRole('button', { name: confirm })
    expect(button).toBeDisabled()
    await events.click(button)
    expect(staff.keys().filter((key) => key.startsWith('POST'))).toEqual([])
  })

  it('does not take letters in the hours field for an empty one (a permanent ban)', async () => {
    const { events, staff } = await playerShown()
    await fill(events, MOP, 'Bannen', { 'Grund (Pflicht)': 'Cheat', 'Stunden (leer = permanent)': '2' })
    const hours = inCard(MOP).getByPlaceholderText('Stunden (leer = permanent)')
    // The web view reports input that is no number ("2x") as an empty value with badInput set.
    Object.defineProperty(hours, 'validity', { configurable: true, get: () => ({ badInput: true }) })
    fireEvent.change(hours, { target: { value: '' } })
    const confirm = inCard(MOP).getByRole('button', { name: 'Bann bestätigen' })
    expect(confirm).toBeDisabled()
    expect(hours).toHaveAttribute('aria-invalid', 'true')
    await events.click(confirm)
    expect(staff.keys().filter((key) => key.startsWith('POST'))).toEqual([])
  })

  it.each<[string, Record<string, string>]>([
    ['the target is blank', { 'Ziel (z.B. dalaran, org, sw, shatt)': '   ', 'Grund (Pflicht)': 'x' }],
    ['the reason is blank', { 'Ziel (z.B. dalaran, org, sw, shatt)': 'sw', 'Grund (Pflicht)': '  ' }],
  ])('the teleport button stays disabled while %s', async (_, fields) => {
    const { events } = await playerShown()
    await openCharacter(events, 'Falkenauge')
    await fillDialog(events, fields)
    expect(screen.getByRole('button', { name: 'Teleportieren' })).toBeDisabled()
  })

  it.each<[string, Record<string, string>]>([
    ['the subject', { Nachricht: 'Text', 'Grund (Pflicht)': 'x', Betreff: '  ' }],
    ['the message', { Betreff: 'Hallo', 'Grund (Pflicht)': 'x', Nachricht: ' ' }],
    ['the reason', { Betreff: 'Hallo', Nachricht: 'Text', 'Grund (Pflicht)': '   ' }],
  ])('a mail whose %s is only blanks cannot be sent', async (_, fields) => {
    const { events } = await playerShown()
    await openCharacter(events, 'Falkenauge')
    await events.click(screen.getByRole('button', { name: 'Mail / Items' }))
    await fillDialog(events, fields)
    expect(screen.getByRole('button', { name: 'Senden' })).toBeDisabled()
  })
})

describe('GmPanel account actions', () => {
  it('closes and empties the ban form at once, then shows the reloaded state', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const staff = fakeStaffBackend()
    const { events } = await playerShown(staff)
    const real = staff.backend
    real.route({
      'POST /gm/users/5/ban': (request) =>
        new Promise<BackendAnswer>((resolve) => {
          release = (answer) => {
            const status = staff.detail.status as any
            status.mop = { ...status.mop, banned: true, ban: { permanent: true, banreason: (request.body as any).reason, bannedby: 'gamemaster', bandate: localSeconds(2024, 1, 2, 3, 4, 5) } }
            resolve(answer)
          }
        }),
    })
    await fill(events, MOP, 'Bannen', { 'Grund (Pflicht)': 'Cheat' })
    await events.click(inCard(MOP).getByRole('button', { name: 'Bann bestätigen' }))
    // Closed at once, before the answer.
    expect(inCard(MOP).queryByPlaceholderText('Grund (Pflicht)')).toBeNull()
    await events.click(inCard(MOP).getByRole('button', { name: 'Bannen' }))
    expect(inCard(MOP).getByPlaceholderText('Grund (Pflicht)')).toHaveValue('')
    const before = detailLoads(staff)
    await waitFor(() => expect(staff.keys()).toContain('POST /gm/users/5/ban'))
    release(json({ ok: true, message: 'Account gesperrt.' }))
    await reloaded(staff, before)
    const box = within(mopCard()).getByRole('group', { name: 'Bann' })
    expect(box).toHaveTextContent('Permanent gebannt')
    expect(box).toHaveTextContent('von gamemaster · 02.01.2024, 03:04:05')
    // The reload drew the cards anew: the form opened meanwhile is gone.
    expect(inCard(MOP).queryByPlaceholderText('Grund (Pflicht)')).toBeNull()
  })

  it('"Abbrechen" closes a form and keeps what was typed; the three forms open independently', async () => {
    const { events } = await playerShown()
    await fill(events, MOP, 'Bannen', { 'Grund (Pflicht)': 'Spam', 'Stunden (leer = permanent)': '12' })
    await fill(events, MOP, 'Wallet anpassen', { '± Betrag': '50', Grund: 'Vote' })
    await fill(events, MOP, 'Premium anpassen', { '± Tage': '3', Grund: 'Bonus' })
    expect(inCard(MOP).getAllByRole('button', { name: 'Abbrechen' })).toHaveLength(3)
    await events.click(inSection(MOP, 'Bann').getByRole('button', { name: 'Abbrechen' }))
    await events.click(inSection(MOP, 'Premium').getByRole('button', { name: 'Abbrechen' }))
    expect(inCard(MOP).queryByPlaceholderText('Grund (Pflicht)')).toBeNull()
    expect(inCard(MOP).queryByPlaceholderText('± Tage')).toBeNull()
    expect(inCard(MOP).getByPlaceholderText('± Betrag')).toHaveValue(50)
    await events.click(inCard(MOP).getByRole('button', { name: 'Bannen' }))
    expect(inCard(MOP).getByPlaceholderText('Grund (Pflicht)')).toHaveValue('Spam')
    expect(inCard(MOP).getByPlaceholderText('Stunden (leer = permanent)')).toHaveValue(12)
    await events.click(inCard(MOP).getByRole('button', { name: 'Premium anpassen' }))
    expect(inSection(MOP, 'Premium').getByPlaceholderText('± Tage')).toHaveValue(3)
    expect(inSection(MOP, 'Premium').getByPlaceholderText('Grund')).toHaveValue('Bonus')
  })

  it('while an action runs, only the confirming buttons and "Entbannen" wait', async () => {
    const staff = fakeStaffBackend({ 'POST /gm/users/5/wallet': hang })
    const { events } = await playerShown(staff)
    await fill(events, MOP, 'Wallet anpassen', { '± Betrag': '5', Grund: 'x' })
    await events.click(inSection(MOP, 'Wallet').getByRole('button', { name: 'Bestätigen' }))
    await waitFor(() => expect(staff.keys()).toContain('POST /gm/users/5/wallet'))
    expect(inCard(LEGION).getByRole('button', { name: 'Entbannen' })).toBeDisabled()
    // The opening buttons still work, and the forms they open fill as usual.
    await fill(events, MOP, 'Bannen', { 'Grund (Pflicht)': 'x', 'Stunden (leer = permanent)': '1' })
    await fill(events, MOP, 'Wallet anpassen', { '± Betrag': '1', Grund: 'y' })
    await fill(events, MOP, 'Premium anpassen', { '± Tage': '1', Grund: 'z' })
    expect(inSection(MOP, 'Bann').getByRole('button', { name: 'Bann bestätigen' })).toBeDisabled()
    expect(inSection(MOP, 'Wallet').getByRole('button', { name: 'Bestätigen' })).toBeDisabled()
    expect(inSection(MOP, 'Premium').getByRole('button', { name: 'Bestätigen' })).toBeDisabled()
  })

  it.each<[string, BackendAnswer, string, boolean]>([
    ['a failure with a message', json({ ok: false, message: 'Account ist nicht gebannt.' }), 'Account ist nicht gebannt.', false],
    ['a failure without one', json({ ok: false }), 'Aktion fehlgeschlagen.', false],
    ['an error page', text('<html>502</html>', 502), 'Server nicht erreichbar.', true],
    ['no connection', fail('connection refused'), 'Server nicht erreichbar.', true],
  ])('%s shows its text in red in the header; the detail stays', async (_, answer, shown, logged) => {
    const staff = fakeStaffBackend({ 'POST /gm/users/5/unban': answer })
    const { events } = await playerShown(staff)
    await events.click(inCard(LEGION).getByRole('button', { name: 'Entbannen' }))
    const error = await within(details()).findByRole('alert')
    expect(error).toHaveTextContent(shown)
    expect(error).toHaveClass('text-[10px]', 'text-[#f87171]')
    expect(inSection(LEGION, 'Bann').getByText('Temporär gebannt')).toBeInTheDocument()
    expect(detailLoads(staff)).toBe(1)
    expect(consoleError.mock.calls.some(([line]) => String(line).startsWith('GM action failed:'))).toBe(logged)
    // Choosing a player again clears it.
    await events.click(screen.getByRole('button', { name: /kira_92/ }))
    await screen.findByRole('heading', { name: 'kira_92' })
    expect(within(details()).queryByRole('alert')).toBeNull()
  })

  it('shows the new balance after a successful wallet change', async () => {
    const staff = fakeStaffBackend()
    const { events } = await playerShown(staff)
    await fill(events, MOP, 'Wallet anpassen', { '± Betrag': '-234567', Grund: 'Korrektur' })
    await events.click(inSection(MOP, 'Wallet').getByRole('button', { name: 'Bestätigen' }))
    await reloaded(staff, 1)
    await waitFor(() => expect(inCard(MOP).getByText('XTS').nextElementSibling).toHaveTextContent('1.000.000'))
  })
})

describe('GmPanel character dialog', () => {
  it('opens for the chosen character with its realm, and closes by the cross or the overlay only', async () => {
    const { events } = await playerShown()
    let dialog = await openCharacter(events, 'Wolkenwirker')
    expect(within(dialog).getByRole('heading', { name: 'Wolkenwirker' })).toBeInTheDocument()
    expect(within(dialog).getByText('Wolkenbrücke')).toBeInTheDocument()
    await events.click(within(dialog).getByPlaceholderText('Grund (Pflicht)'))
    await events.click(dialog)
    expect(screen.getByRole('dialog')).toBeInTheDocument()
    await events.click(screen.getByTestId('gm-dialog-overlay'))
    expect(screen.queryByRole('dialog')).toBeNull()
    // The panel is as it was.
    expect(screen.getByRole('heading', { name: 'Nachtfalke' })).toBeInTheDocument()

    dialog = await openCharacter(events, 'Teufelsjaeger')
    expect(within(dialog).getByText('Veltharion')).toBeInTheDocument()
    await events.click(within(dialog).getByRole('button', { name: 'Schließen' }))
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('starts afresh when a character is chosen again', async () => {
    const { events } = await playerShown()
    await openCharacter(events, 'Falkenauge')
    await fillDialog(events, { 'Ziel (z.B. dalaran, org, sw, shatt)': 'sw', 'Grund (Pflicht)': 'x' })
    await events.click(screen.getByRole('button', { name: 'Mail / Items' }))
    await events.click(screen.getByRole('button', { name: 'Schließen' }))
    const dialog = await openCharacter(events, 'Falkenauge')
    expect(within(dialog).getByRole('button', { name: 'Teleport' })).toHaveAttribute('aria-pressed', 'true')
    expect(within(dialog).getByPlaceholderText('Ziel (z.B. dalaran, org, sw, shatt)')).toHaveValue('')
  })
})
