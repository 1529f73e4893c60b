import { render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { installBackend, json } from '../../api/testBackend'
import { EventBell } from './EventBell'
import { EventsPage } from './EventsPage'
import { parseMeReply, parseSiteEvent } from './records'
import { ACTIVE_REPLY, freshToken, meReply, type MeReplyOptions } from './testing'

vi.setConfig({ testTimeout: 20_000 })

interface Shown {
  /** The redeemed line, the deadline line or the note, as shown; null when none. */
  line: string | null
  /** The names of the redeem buttons. */
  buttons: string[]
}

/** What the redeem block inside `area` shows. */
function redeemBlockIn(area: HTMLElement): Shown {
  const lines = within(area)
    .queryAllByText(/^(Belohnung bereits eingelöst!|⚠️ Einlösen nur bis .*|⏳ Einlösen möglich ab .*)$/)
    .map((element) => element.textContent ?? '')
  const buttons = within(area)
    .queryAllByRole('button', { name: /^\S+ (XTS|BPC)$/ })
    .map((button) => button.textContent?.trim() ?? '')
  return { line: lines.length > 0 ? lines.join(' | ') : null, buttons }
}

// Each case: the record's status and stats, the dates (null: left out), and what both screens show.
const CASES: [string, MeReplyOptions, Shown][] = [
  [
    'redeemed: only the redeemed line, even with finds and redeem-only',
    { status: 'redeem_only', found: 5, redeemed: true },
    { line: 'Belohnung bereits eingelöst!', buttons: [] },
  ],
  ['redeemed while collecting still runs', { status: 'active', found: 5, redeemed: true }, { line: 'Belohnung bereits eingelöst!', buttons: [] }],
  [
    'redeem-only with finds: the deadline and both buttons with the plain totals',
    { status: 'redeem_only', found: 5, xts: 1234567, bpc: 4 },
    { line: '⚠️ Einlösen nur bis 19. März 2026', buttons: ['1234567 XTS', '4 BPC'] },
  ],
  [
    'redeem-only without a deadline: the buttons alone',
    { status: 'redeem_only', found: 5, event: { redeem_ends_at: null } },
    { line: null, buttons: ['60 XTS', '4 BPC'] },
  ],
  [
    'redeem-only with a deadline that cannot be read: the buttons alone',
    { status: 'redeem_only', found: 5, event: { redeem_ends_at: 'bald' } },
    { line: null, buttons: ['60 XTS', '4 BPC'] },
  ],
  ['redeem-only without finds: nothing', { status: 'redeem_only', found: 0 }, { line: null, buttons: [] }],
  ['active with finds: the note with the end date', { status: 'active', found: 5 }, { line: '⏳ Einlösen möglich ab 5. März 2026', buttons: [] }],
  [
    'active with finds, no end date: the note ends in Event-Ende',
    { status: 'active', found: 5, event: { ends_at: null } },
    { line: '⏳ Einlösen möglich ab Event-Ende', buttons: [] },
  ],
  ['active without finds: nothing', { status: 'active', found: 0 }, { line: null, buttons: [] }],
  ['another status with finds: nothing', { status: 'planned', found: 5 }, { line: null, buttons: [] }],
]

describe('the redeem block, the same in the bell and on the events page', () => {
  it.each(CASES)('bell: %s', async (_, options, shown) => {
    const reply = meReply(options)
    const me = parseMeReply(reply)
    const event = parseSiteEvent(reply.event)
    const user = userEvent.setup({ delay: null })
    render(<EventBell event={event} nextEvent={null} me={me} onRedeem={async () => undefined} onViewEvent={() => {}} />)
    await user.click(screen.getByRole('button', { name: 'Aktuelles Event' }))
    expect(redeemBlockIn(screen.getByRole('dialog'))).toEqual(shown)
  })

  it.each(CASES)('page: %s', async (_, options, shown) => {
    installBackend({
      'GET /siteevents/active': json(ACTIVE_REPLY),
      'GET /siteevents/me': json(meReply(options)),
      'GET /siteevents/leaderboard': json({ ok: true, items: [] }),
    })
    render(<EventsPage token={freshToken()} />)
    const card = await screen.findByRole('region', { name: 'Aktuelles Event' })
    expect(redeemBlockIn(card)).toEqual(shown)
  })

  it('the page puts the buttons behind their label', async () => {
    installBackend({
      'GET /siteevents/me': json(meReply({ status: 'redeem_only' })),
      'GET /siteevents/leaderboard': json({ ok: true, items: [] }),
    })
    render(<EventsPage token={freshToken()} />)
    const label = await screen.findByText('Belohnung einlösen als:')
    expect(label.parentElement).toContainElement(screen.getByRole('button', { name: '60 XTS' }))
  })
})
