// The bell and the events page show one record of the user: a redeem in either place shows as redeemed in both.
import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { installBackend, json, type BackendRequest } from '../../api/testBackend'
import { EventBell } from './EventBell'
import { EventsPage } from './EventsPage'
import { ACTIVE_REPLY, badgeOf, freshToken, later, meReply } from './testing'
import { useSiteEvent } from './useSiteEvent'

vi.setConfig({ testTimeout: 20_000 })

/** The user bar's bell fed by the hook, as App wires it, beside the events page. */
function Portal({ token, page = true }: { token: string; page?: boolean }) {
  const siteEvent = useSiteEvent(token)
  return (
    <>
      <EventBell
        event={siteEvent.event}
        nextEvent={siteEvent.nextEvent}
        me={siteEvent.me}
        onRedeem={siteEvent.redeem}
        onViewEvent={() => {}}
      />
      {page && <EventsPage token={token} />}
    </>
  )
}

function startPortal() {
  let redeemed = false
  const token = freshToken()
  const backend = installBackend({
    'GET /siteevents/active': json({ ...ACTIVE_REPLY, event: { ...ACTIVE_REPLY.event, status: 'redeem_only' } }),
    'GET /siteevents/me': () => json(meReply({ status: 'redeem_only', redeemed })),
    'POST /siteevents/redeem': () => {
      if (redeemed) return json({ ok: false, message: 'Belohnung bereits eingelöst.' })
      redeemed = true
      return json({ ok: true, message: 'Belohnung eingelöst.' })
    },
    'GET /siteevents/leaderboard': json({ ok: true, items: [] }),
  })
  render(<Portal token={token} />)
  return { backend, user: userEvent.setup({ delay: null }) }
}

const bell = () => screen.getByRole('button', { name: 'Aktuelles Event' })
const card = () => screen.findByRole('region', { name: 'Aktuelles Event' })
const redeems = (requests: BackendRequest[]) => requests.filter((r) => r.path === '/siteevents/redeem')

describe('one record for the bell and the events page', () => {
  it('a redeem on the page takes the badge and the offer off the bell', async () => {
    const { backend, user } = startPortal()
    const page = await card()
    await waitFor(() => expect(badgeOf(bell())).not.toBeNull())
    await user.click(within(page).getByRole('button', { name: '60 XTS' }))
    await within(page).findByText('Belohnung bereits eingelöst!')

    expect(badgeOf(bell())).toBeNull()
    await user.click(bell())
    const popover = screen.getByRole('dialog')
    expect(within(popover).getByText('Belohnung bereits eingelöst!')).toBeInTheDocument()
    expect(within(popover).queryByRole('button', { name: /XTS$|BPC$/ })).toBeNull()
    expect(redeems(backend.requests())).toHaveLength(1)
  })

  it('a redeem in the bell shows as redeemed on the open page', async () => {
    const { backend, user } = startPortal()
    const page = await card()
    await user.click(bell())
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: '4 BPC' }))
    await within(screen.getByRole('dialog')).findByText('✅ Belohnung erfolgreich eingelöst!')

    await within(page).findByText('Belohnung bereits eingelöst!')
    expect(within(page).queryByRole('button', { name: /XTS$|BPC$/ })).toBeNull()
    expect(badgeOf(bell())).toBeNull()
    expect(redeems(backend.requests())).toHaveLength(1)
  })
})

describe('late replies of the shared record', () => {
  it('a page load answered after the bell\'s redeem and its reload does not bring the offer back', async () => {
    const token = freshToken()
    const pageLoad = later()
    let loads = 0
    const backend = installBackend({
      'GET /siteevents/active': json({ ...ACTIVE_REPLY, event: { ...ACTIVE_REPLY.event, status: 'redeem_only' } }),
      // The bell's load, the page's load (held), then the reload after the redeem.
      'GET /siteevents/me': () => {
        loads += 1
        if (loads === 2) return pageLoad.answer
        return json(meReply({ status: 'redeem_only', redeemed: loads > 2 }))
      },
      'POST /siteevents/redeem': json({ ok: true, message: 'Belohnung eingelöst.' }),
      'GET /siteevents/leaderboard': json({ ok: true, items: [] }),
    })
    const user = userEvent.setup({ delay: null })
    const { rerender } = render(<Portal token={token} page={false} />)
    await waitFor(() => expect(badgeOf(bell())).not.toBeNull())
    rerender(<Portal token={token} />)
    await waitFor(() => expect(backend.requestsTo('GET /siteevents/me')).toHaveLength(2))

    await user.click(bell())
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: '60 XTS' }))
    await within(screen.getByRole('dialog')).findByText('✅ Belohnung erfolgreich eingelöst!')
    expect(badgeOf(bell())).toBeNull()

    // The page's load was answered by the server before the redeem.
    pageLoad.give(json(meReply({ status: 'redeem_only', redeemed: false })))
    const page = await card()
    expect(within(page).getByText('Belohnung bereits eingelöst!')).toBeInTheDocument()
    expect(within(page).queryByRole('button', { name: /XTS$|BPC$/ })).toBeNull()
    expect(badgeOf(bell())).toBeNull()
    expect(within(screen.getByRole('dialog')).queryByRole('button', { name: /XTS$|BPC$/ })).toBeNull()
    expect(redeems(backend.requests())).toHaveLength(1)
  })
})
