import { fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { SupportActivity } from './detect'
import { NotificationBell, type NotificationBellProps } from './NotificationBell'

const NOW = new Date('2026-12-15T12:00:00Z')
const minutesAgo = (minutes: number) => new Date(NOW.getTime() - minutes * 60_000).toISOString()

const REPLY: SupportActivity = {
  id: '301-9010',
  chatId: 301,
  subject: 'Client startet nicht',
  type: 'new_reply',
  counterpart: 'Support',
  time: minutesAgo(0),
}
const TICKET: SupportActivity = {
  id: '310-null',
  chatId: 310,
  subject: 'Frage zu Premium',
  type: 'new_ticket',
  counterpart: 'kira_92',
  time: minutesAgo(90),
}

function renderBell(props: Partial<NotificationBellProps> = {}) {
  const onOpenTicket = vi.fn()
  const view = render(
    <div>
      <p>Außerhalb</p>
      <NotificationBell onOpenTicket={onOpenTicket} {...props} />
    </div>,
  )
  return { ...view, onOpenTicket, user: userEvent.setup({ delay: null, advanceTimers: vi.advanceTimersByTime }) }
}

const bell = () => screen.getByRole('button', { name: 'Benachrichtigungen' })
const panel = () => screen.queryByRole('dialog', { name: 'Benachrichtigungen' })

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(NOW)
})
afterEach(() => {
  vi.useRealTimers()
})

describe('NotificationBell button', () => {
  it.each<[string, number | undefined, string | null]>([
    ['no count given', undefined, null],
    ['nothing unread', 0, null],
    ['one unread', 1, '1'],
    ['a large count, shown without a cap or grouping', 1234, '1234'],
  ])('%s', (_, unreadCount, badge) => {
    renderBell({ unreadCount })
    expect(bell()).toHaveAttribute('title', 'Benachrichtigungen')
    const shown = screen.queryByTestId('notification-badge')
    if (badge === null) expect(shown).toBeNull()
    else expect(shown).toHaveTextContent(new RegExp(`^${badge}$`))
    expect(bell().className.includes('text-[#4ade80]')).toBe(badge !== null)
  })
})

describe('NotificationBell panel', () => {
  it('opens on a press, closes on a second press and on a press outside, not on one inside', async () => {
    const { user } = renderBell({ recentActivity: [REPLY] })
    await user.click(bell())
    expect(panel()).not.toBeNull()
    expect(bell()).toHaveAttribute('aria-expanded', 'true')
    await user.click(bell())
    expect(panel()).toBeNull()

    await user.click(bell())
    fireEvent.mouseDown(within(panel()!).getByText('Benachrichtigungen'))
    expect(panel()).not.toBeNull()
    fireEvent.mouseDown(screen.getByText('Außerhalb'))
    expect(panel()).toBeNull()
  })

  it('says so when there is nothing', async () => {
    const { user } = renderBell({ unreadCount: 3 })
    await user.click(bell())
    expect(within(panel()!).getByText('Keine neuen Benachrichtigungen.')).toBeInTheDocument()
    expect(within(panel()!).queryAllByRole('button')).toEqual([])
  })

  it('lists the entries in the given order with their titles, subjects, icons and ages', async () => {
    const { user } = renderBell({ recentActivity: [REPLY, TICKET, { ...REPLY, id: '5-6', chatId: 5, counterpart: 'demo', time: minutesAgo(59) }] })
    await user.click(bell())
    const rows = within(panel()!).getAllByRole('button')
    expect(rows.map((row) => row.textContent)).toEqual([
      'Antwort von SupportClient startet nichtjetzt',
      'Neues TicketFrage zu Premium1h',
      'Antwort von demoClient startet nicht59m',
    ])
    expect(rows[0].querySelector('svg')).toHaveClass('lucide-message-circle')
    expect(rows[1].querySelector('svg')).toHaveClass('lucide-circle-plus')
  })

  it('shows texts from the backend as text', async () => {
    const { user } = renderBell({ recentActivity: [{ ...REPLY, subject: '<b>fett</b>', counterpart: '<img src=x>' }] })
    await user.click(bell())
    expect(within(panel()!).getByText('<b>fett</b>')).toBeInTheDocument()
    expect(within(panel()!).getByText('Antwort von <img src=x>')).toBeInTheDocument()
    expect(panel()!.querySelector('b, img')).toBeNull()
  })

  it('closes and opens the chosen ticket, leaving count and list as they were', async () => {
    const { user, onOpenTicket } = renderBell({ unreadCount: 2, recentActivity: [REPLY, TICKET] })
    await user.click(bell())
    await user.click(within(panel()!).getByText('Frage zu Premium'))
    expect(onOpenTicket).toHaveBeenCalledExactlyOnceWith(310)
    expect(panel()).toBeNull()
    expect(screen.getByTestId('notification-badge')).toHaveTextContent('2')
    await user.click(bell())
    expect(within(panel()!).getAllByRole('button')).toHaveLength(2)
  })
})
