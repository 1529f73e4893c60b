import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { EventBell, type EventBellProps } from './EventBell'
import { parseMeReply, parseNextEvent, parseSiteEvent } from './records'
import { badgeOf, EVENT, meReply, NEXT_EVENT, type MeReplyOptions } from './testing'

vi.setConfig({ testTimeout: 20_000 })

const current = (fields: Record<string, unknown> = {}) => parseSiteEvent({ ...EVENT, ...fields })
const record = (options: MeReplyOptions = {}) => parseMeReply(meReply(options))

function renderBell(props: Partial<EventBellProps> = {}) {
  const all: EventBellProps = {
    event: current(),
    nextEvent: parseNextEvent(NEXT_EVENT),
    me: record(),
    onRedeem: vi.fn(async () => undefined),
    onViewEvent: vi.fn(),
    ...props,
  }
  const view = render(
    <div>
      <p>Seite</p>
      <EventBell {...all} />
    </div>,
  )
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const bell = () => screen.getByRole('button', { name: /^(Aktuelles|Nächstes) Event$/ })
const popover = () => screen.queryByRole('dialog')
const badge = () => badgeOf(bell())

/** A promise that the test settles when it wants. */
function later<T>() {
  let resolve: (value: T) => void = () => {}
  const promise = new Promise<T>((done) => (resolve = done))
  return { promise, resolve }
}

describe('EventBell: the button', () => {
  it('draws nothing without a current and a next event', () => {
    const { container } = renderBell({ event: null, nextEvent: null })
    expect(container.querySelector('button')).toBeNull()
  })

  it.each<[string, Partial<EventBellProps>, string, boolean]>([
    ['a current event whose record has not arrived: green, with the badge', { me: null }, 'Aktuelles Event', true],
    ['a current event, not redeemed: green, with the badge', { me: record({ found: 0 }) }, 'Aktuelles Event', true],
    ['a current event, redeemed: green, no badge', { me: record({ redeemed: true }) }, 'Aktuelles Event', false],
    ['only a next event: grey, no badge', { event: null, me: null }, 'Nächstes Event', false],
  ])('%s', (_, props, label, withBadge) => {
    renderBell(props)
    expect(bell()).toHaveAttribute('title', label)
    expect(bell().className.includes('text-[#4ade80]')).toBe(label === 'Aktuelles Event')
    expect(badge() !== null).toBe(withBadge)
    if (withBadge) expect(badge()).toHaveTextContent(/^1$/)
  })
})

describe('EventBell: the popover', () => {
  it('opens and closes with the button, closes on a press outside, stays on a press inside', async () => {
    const { user } = renderBell()
    await user.click(bell())
    expect(popover()).toBeInTheDocument()
    fireEvent.mouseDown(popover() as HTMLElement)
    expect(popover()).toBeInTheDocument()
    fireEvent.mouseDown(screen.getByText('Seite'))
    expect(popover()).toBeNull()
    await user.click(bell())
    await user.click(bell())
    expect(popover()).toBeNull()
  })

  it('shows the current event with progress and totals, and the next event with its date', async () => {
    const { user } = renderBell({ me: record({ found: 2, xts: 1500, bpc: 0 }) })
    await user.click(bell())
    const dialog = popover() as HTMLElement
    expect(dialog).toHaveTextContent('Winterfest')
    expect(dialog).toHaveTextContent('Sammle Schneeflocken und Lebkuchen.')
    expect(screen.getByText('Fortschritt').nextElementSibling).toHaveTextContent(/^2\/3$/)
    expect(screen.getByText('+1.500 XTS')).toBeInTheDocument()
    expect(screen.queryByText(/BPC$/)).toBeNull()
    expect(dialog).toHaveTextContent('Frühlingserwachen')
    expect(dialog).toHaveTextContent('21. März 2027')
  })

  it.each<[string, MeReplyOptions | null]>([
    ['found 0', { found: 0, xts: 0, bpc: 0 }],
    ['no record yet', null],
  ])('%s: no progress row, no totals, no redeem block; "Event ansehen" is there', async (_, options) => {
    const { user } = renderBell({ me: options === null ? null : record(options) })
    await user.click(bell())
    expect(screen.queryByText('Fortschritt')).toBeNull()
    expect(screen.queryByText(/^\+/)).toBeNull()
    expect(screen.queryByText(/Einlösen|eingelöst/)).toBeNull()
    expect(screen.getByRole('button', { name: 'Event ansehen' })).toBeInTheDocument()
  })

  it('shows no progress row when the record gives no total', async () => {
    const me = parseMeReply({ ...meReply({ found: 4 }), event_meta: null })
    const { user } = renderBell({ me })
    await user.click(bell())
    expect(screen.queryByText('Fortschritt')).toBeNull()
  })

  it.each<[string, Record<string, unknown>, string]>([
    ['the headline', {}, 'Winterfest'],
    ['the name without a headline', { headline: '' }, 'Winterfest 2026'],
    ['"Event" without either', { headline: null, name: '' }, 'Event'],
  ])('titles the event with %s', async (_, fields, title) => {
    const { user } = renderBell({ event: current(fields) })
    await user.click(bell())
    expect(screen.getByText(title, { selector: 'p' })).toHaveClass('text-white')
  })

  it.each<[string, Record<string, unknown>, string[]]>([
    ['the headline of the next event', NEXT_EVENT, ['Frühlingserwachen', '21. März 2027']],
    ['its name without a headline', { ...NEXT_EVENT, headline: '' }, ['Frühling 2027']],
    ['its title without either', { headline: '', name: '', title: 'Ostern', starts_at: null }, ['Ostern']],
  ])('only a next event: "Aktuell läuft kein Event." and %s', async (_, next, texts) => {
    const { user } = renderBell({ event: null, me: null, nextEvent: parseNextEvent(next) })
    await user.click(bell())
    expect(popover()).toHaveTextContent('Aktuell läuft kein Event.')
    for (const text of texts) expect(popover()).toHaveTextContent(text)
    expect(screen.queryByRole('button', { name: 'Event ansehen' })).toBeNull()
  })

  it('a current event without a next one says so in the second section', async () => {
    const { user } = renderBell({ nextEvent: null })
    await user.click(bell())
    expect(popover()).toHaveTextContent('Noch kein weiteres Event geplant.')
  })

  it('"Event ansehen" closes the popover and opens the view', async () => {
    const { user, onViewEvent } = renderBell()
    await user.click(bell())
    await user.click(screen.getByRole('button', { name: 'Event ansehen' }))
    expect(onViewEvent).toHaveBeenCalledOnce()
    expect(popover()).toBeNull()
  })
})

describe('EventBell: redeeming', () => {
  const redeemOnly = { event: current({ status: 'redeem_only' }), me: record({ status: 'redeem_only' }) }

  it('sends the chosen currency once, disables both buttons while it runs, then shows the success line', async () => {
    const pending = later<unknown>()
    const onRedeem = vi.fn(() => pending.promise)
    const { user } = renderBell({ ...redeemOnly, onRedeem })
    await user.click(bell())
    const xts = screen.getByRole('button', { name: '60 XTS' })
    act(() => {
      fireEvent.click(xts)
      fireEvent.click(xts)
    })
    expect(onRedeem).toHaveBeenCalledTimes(1)
    expect(onRedeem).toHaveBeenCalledWith('xts')
    expect(xts).toBeDisabled()
    expect(screen.getByRole('button', { name: '4 BPC' })).toBeDisabled()
    expect(xts.className).toContain('disabled:opacity-50')
    await act(async () => pending.resolve({ ok: true }))
    expect(screen.getByRole('status')).toHaveTextContent('✅ Belohnung erfolgreich eingelöst!')
    expect(xts).toBeEnabled()
  })

  it.each<[string, unknown, string | null]>([
    ['a refusal with a message: the message in red', { ok: false, message: 'Einlösen ist erst nach dem Sammeln möglich.' }, 'Einlösen ist erst nach dem Sammeln möglich.'],
    ['a refusal without a message: nothing', { ok: false }, null],
    ['no reply: nothing', undefined, null],
  ])('%s; the buttons stay offered', async (_, reply, alert) => {
    const { user } = renderBell({ ...redeemOnly, onRedeem: vi.fn(async () => reply) })
    await user.click(bell())
    await user.click(screen.getByRole('button', { name: '4 BPC' }))
    await waitFor(() => expect(screen.getByRole('button', { name: '4 BPC' })).toBeEnabled())
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert)
    expect(screen.queryByRole('status')).toBeNull()
  })

  it('keeps the reply line across closing and opening, and clears it at the next click', async () => {
    const replies = [{ ok: false, message: 'Zu früh.' }, new Promise(() => {})]
    const { user } = renderBell({ ...redeemOnly, onRedeem: vi.fn(async () => replies.shift()) })
    await user.click(bell())
    await user.click(screen.getByRole('button', { name: '60 XTS' }))
    await screen.findByText('Zu früh.')
    await user.click(bell())
    await user.click(bell())
    expect(screen.getByRole('alert')).toHaveTextContent('Zu früh.')
    await user.click(screen.getByRole('button', { name: '60 XTS' }))
    expect(screen.queryByRole('alert')).toBeNull()
  })
})
