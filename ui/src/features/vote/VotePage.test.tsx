import { act, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { installBackend, json } from '../../api/testBackend'
import { installFakeInternals } from '../../test/fakeInternals'
import type { ClaimResult, VoteSite, VoteStreak } from './records'
import { useVote } from './useVote'
import { VotePage, type VotePageProps } from './VotePage'

const VOTABLE: VoteSite = {
  id: 1,
  name: 'TopGameServers',
  banner_url: 'https://img.example/1.png',
  vote_url: 'https://vote.example/a',
  reward_min: 10,
  reward_max: 25,
  remain_seconds: 0,
}
const WAITING: VoteSite = { ...VOTABLE, id: 2, name: 'MMO-Toplist', banner_url: null, vote_url: 'https://vote.example/b', remain_seconds: 3725 }
const STREAK: VoteStreak = { days: 4, weeks: 1, bonus_percent: 10, remain_seconds: 3600 }

function renderPage(props: Partial<VotePageProps> = {}) {
  const all: VotePageProps = {
    sites: [VOTABLE, WAITING],
    streak: STREAK,
    claiming: null,
    claimResult: null,
    onClaim: vi.fn(),
    ...props,
  }
  const view = render(<VotePage {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const card = (name: string) => screen.getByRole('article', { name })
const voteButton = (name: string) => within(card(name)).getByRole('button')
const toggle = (label: 'XTS' | 'BPC') => screen.getByRole('button', { name: label })

/** A shell whose open answers as `open` says; returns the fake to look at its calls. */
function shellOpen(open: (payload: { path: string }) => unknown = () => null) {
  return installFakeInternals({ 'plugin:shell|open': open })
}

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('VotePage streak bar', () => {
  it('shows days, weeks, the bonus and the time left', () => {
    renderPage()
    const bar = screen.getByTestId('vote-streak')
    expect(bar).toHaveTextContent(/^Streak4T·1W\+10%1h 0m$/)
  })

  it.each<[string, VoteStreak, string]>([
    ['0 days and 0 weeks still show', { days: 0, weeks: 0, bonus_percent: 0, remain_seconds: 0 }, 'Streak0T·0W'],
    ['no bonus at 0, no time at 0', { days: 3, weeks: 0, bonus_percent: 0, remain_seconds: 0 }, 'Streak3T·0W'],
    ['a bonus without a time', { days: 14, weeks: 2, bonus_percent: 25, remain_seconds: 0 }, 'Streak14T·2W+25%'],
    ['a time without a bonus', { days: 1, weeks: 0, bonus_percent: 0, remain_seconds: 59 }, 'Streak1T·0W0m'],
    ['a negative time shows none', { days: 1, weeks: 0, bonus_percent: -5, remain_seconds: -10 }, 'Streak1T·0W'],
  ])('%s', (_, streak, textContent) => {
    renderPage({ streak })
    expect(screen.getByTestId('vote-streak').textContent).toBe(textContent)
  })

  it('is absent without a streak', () => {
    renderPage({ streak: null })
    expect(screen.queryByTestId('vote-streak')).not.toBeInTheDocument()
    expect(screen.queryByText('Streak')).not.toBeInTheDocument()
  })
})

describe('VotePage currency and sites', () => {
  it('shows the streak and the currency row and nothing below when there are no sites', () => {
    const { container } = renderPage({ sites: [] })
    expect(screen.getByTestId('vote-streak')).toBeInTheDocument()
    expect(screen.getByText('Belohnung als:')).toBeInTheDocument()
    expect(screen.queryAllByRole('article')).toEqual([])
    expect(container.firstElementChild?.children).toHaveLength(2)
  })

  it('starts with XTS chosen and names the chosen currency in every reward range', async () => {
    const { user } = renderPage()
    expect(toggle('XTS')).toHaveAttribute('aria-pressed', 'true')
    expect(toggle('XTS')).toHaveClass('bg-[#1a3a10]', 'border-[#2a5a18]', 'text-[#6ee84a]')
    expect(toggle('BPC')).toHaveClass('text-[#999]', 'border-[#1e1e26]')
    expect(within(card('TopGameServers')).getByText('10–25 XTS')).toBeInTheDocument()
    expect(within(card('MMO-Toplist')).getByText('10–25 XTS')).toBeInTheDocument()

    await user.click(toggle('BPC'))
    expect(toggle('BPC')).toHaveAttribute('aria-pressed', 'true')
    expect(toggle('BPC')).toHaveClass('bg-[#14103a]', 'border-[#221a5a]', 'text-[#9880f0]')
    expect(toggle('XTS')).toHaveAttribute('aria-pressed', 'false')
    expect(screen.getAllByText('10–25 BPC')).toHaveLength(2)
  })

  it('shows the cards in the order of the sites, with the banner or a star', () => {
    renderPage({ sites: [WAITING, VOTABLE, { ...VOTABLE, id: 7, name: 'Ohne Zahlen', reward_min: 0, reward_max: 0 }] })
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual([
      'MMO-Toplist',
      'TopGameServers',
      'Ohne Zahlen',
    ])
    expect(within(card('TopGameServers')).getByRole('img', { name: 'TopGameServers' })).toHaveAttribute('src', VOTABLE.banner_url)
    expect(within(card('MMO-Toplist')).queryByRole('img')).not.toBeInTheDocument()
    expect(card('MMO-Toplist').querySelector('svg.text-\\[\\#222\\]')).not.toBeNull()
    expect(within(card('Ohne Zahlen')).getByText('0–0 XTS')).toBeInTheDocument()
  })

  it('draws a banner address as a picture source, never as markup', () => {
    renderPage({ sites: [{ ...VOTABLE, name: '<b>fett</b>', banner_url: '"><script>x</script>' }] })
    expect(screen.getByText('<b>fett</b>')).toBeInTheDocument()
    expect(document.querySelector('script')).toBeNull()
  })
})

describe('VotePage buttons', () => {
  it.each<[string, Partial<VoteSite>, number | null, string, boolean, string[]]>([
    ['votable', { remain_seconds: 0 }, null, 'Jetzt Voten', true, ['bg-[#1a3a10]', 'cursor-pointer']],
    ['its claim runs', { remain_seconds: 0 }, 1, 'Verarbeite...', false, ['bg-[#1a3a10]', 'text-[#6ee84a]']],
    ['another site\'s claim runs', { remain_seconds: 0 }, 2, 'Jetzt Voten', true, ['bg-[#1a3a10]']],
    ['waiting', { remain_seconds: 3725 }, null, 'Verfügbar in1h 2m', false, ['cursor-not-allowed', 'text-[#333]']],
    ['waiting under a minute', { remain_seconds: 59 }, null, 'Verfügbar in0m', false, ['cursor-not-allowed']],
    ['a negative wait', { remain_seconds: -30 }, null, 'Verfügbar in', false, ['cursor-not-allowed']],
    ['a wait that is not known', { remain_seconds: null }, null, 'Verfügbar in', false, ['cursor-not-allowed']],
    ['no page to open', { vote_url: null }, null, 'Verfügbar in', false, ['cursor-not-allowed']],
  ])('%s', (_, change, claiming, label, enabled, classes) => {
    renderPage({ sites: [{ ...VOTABLE, ...change }], claiming })
    const button = voteButton('TopGameServers')
    expect(button.textContent).toBe(label)
    expect(button).toHaveClass(...classes)
    if (enabled) expect(button).toBeEnabled()
    else expect(button).toBeDisabled()
  })

  it('pulses the running claim and draws the wait in a monospace font', () => {
    renderPage({ claiming: 1 })
    expect(screen.getByText('Verarbeite...')).toHaveClass('animate-pulse')
    expect(screen.getByText('1h 2m')).toHaveClass('font-mono')
  })

  it.each<[string, Partial<VoteSite>, string]>([
    ['votable', { remain_seconds: 0 }, 'border-[#166534]/50'],
    ['waiting', { remain_seconds: 10 }, 'border-[#181820]'],
    ['at 0 without a page', { vote_url: null }, 'border-[#181820]'],
  ])('the card of a %s site', (_, change, border) => {
    renderPage({ sites: [{ ...VOTABLE, ...change }] })
    expect(card('TopGameServers')).toHaveClass(border)
  })
})

describe('VotePage voting', () => {
  it('opens the vote page first and claims with the chosen currency once the shell took it', async () => {
    let accept: () => void = () => {}
    const fake = shellOpen(() => new Promise<null>((resolve) => (accept = () => resolve(null))))
    const { user, onClaim } = renderPage()
    await user.click(toggle('BPC'))
    await user.click(voteButton('TopGameServers'))
    expect(fake.callsTo('plugin:shell|open')).toEqual([{ path: VOTABLE.vote_url }])
    expect(onClaim).not.toHaveBeenCalled()

    // A second press while the shell has not answered opens nothing more.
    await user.click(voteButton('TopGameServers'))
    expect(fake.callsTo('plugin:shell|open')).toHaveLength(1)

    act(() => accept())
    await waitFor(() => expect(onClaim).toHaveBeenCalledWith(1, 'bpc'))
    expect(onClaim).toHaveBeenCalledOnce()
  })

  it('claims nothing and shows nothing when the shell refuses to open the page', async () => {
    const fake = shellOpen(() => {
      throw 'scheme not allowed'
    })
    const { user, onClaim, container } = renderPage()
    const before = container.innerHTML
    await user.click(voteButton('TopGameServers'))
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith('Vote site open failed: scheme not allowed'))
    expect(fake.callsTo('plugin:shell|open')).toHaveLength(1)
    expect(onClaim).not.toHaveBeenCalled()
    expect(container.innerHTML).toBe(before)

    // The site can be tried again.
    fake.answer({ 'plugin:shell|open': null })
    await user.click(voteButton('TopGameServers'))
    await waitFor(() => expect(onClaim).toHaveBeenCalledWith(1, 'xts'))
  })

  it.each<[string, Partial<VotePageProps>, string]>([
    ['a waiting site', {}, 'MMO-Toplist'],
    ['a site whose claim runs', { claiming: 1 }, 'TopGameServers'],
  ])('a press on %s does nothing', async (_, props, name) => {
    const fake = shellOpen()
    const { user, onClaim } = renderPage(props)
    await user.click(voteButton(name))
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(fake.callsTo('plugin:shell|open')).toEqual([])
    expect(onClaim).not.toHaveBeenCalled()
  })
})

describe('VotePage claim result', () => {
  const granted: ClaimResult = { ok: true, amount: 17, streak_days: 5, message: 'Danke!', target: 'xts' }

  it.each<[string, ClaimResult, 'status' | 'alert', string, string]>([
    ['granted', granted, 'status', '+17 XTS erhalten! 🎉  Streak: 5 Tage', 'text-[#4ade80]'],
    ['granted in BPC', { ...granted, target: 'bpc', amount: 1500 }, 'status', '+1.500 BPC erhalten! 🎉  Streak: 5 Tage', 'text-[#4ade80]'],
    ['granted without numbers', { ...granted, amount: 0, streak_days: 0 }, 'status', '+0 XTS erhalten! 🎉  Streak: 0 Tage', 'text-[#4ade80]'],
    ['refused', { ...granted, ok: false, message: 'Du kannst hier erst in 5 Minuten wieder voten.' }, 'alert', 'Du kannst hier erst in 5 Minuten wieder voten.', 'text-[#f87171]'],
    ['refused without a text', { ...granted, ok: false, message: '' }, 'alert', '', 'text-[#f87171]'],
  ])('%s', (_, claimResult, role, textContent, colour) => {
    renderPage({ claimResult })
    const box = screen.getByRole(role)
    expect(box.textContent).toBe(textContent)
    expect(box).toHaveClass(colour)
  })

  it('shows no box without a result', () => {
    renderPage()
    expect(screen.queryByRole('status')).not.toBeInTheDocument()
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })
})

describe('VotePage with useVote', () => {
  const SITES = [VOTABLE, WAITING]

  function Connected() {
    const vote = useVote('tok-a')
    return (
      <>
        <span data-testid="count">{vote.availableCount}</span>
        <VotePage sites={vote.sites} streak={vote.streak} claiming={vote.claiming} claimResult={vote.claimResult} onClaim={vote.claimVote} />
      </>
    )
  }

  it('a BPC claim keeps naming BPC after the user goes back to XTS, while the ranges follow the choice', async () => {
    let voted = false
    const backend = installBackend(
      {
        'GET /vote/overview': () =>
          json({ ok: true, sites: voted ? [{ ...VOTABLE, remain_seconds: 43200 }, WAITING] : SITES, global_streak: STREAK }),
        'POST /vote/claim': () => {
          voted = true
          return json({ ok: true, amount: 17, streak_days: 5 })
        },
      },
      { 'plugin:shell|open': null },
    )
    render(<Connected />)
    const user = userEvent.setup({ delay: null })
    await waitFor(() => expect(screen.getByTestId('count')).toHaveTextContent('1'))

    await user.click(toggle('BPC'))
    await user.click(voteButton('TopGameServers'))
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('+17 BPC erhalten!'))
    await waitFor(() => expect(voteButton('TopGameServers')).toHaveTextContent('Verfügbar in12h 0m'))
    expect(screen.getByTestId('count')).toHaveTextContent('0')
    expect(backend.requestsTo('POST /vote/claim')[0].body).toEqual({ site_id: 1, target: 'bpc' })
    expect(backend.fake.callsTo('plugin:shell|open')).toEqual([{ path: VOTABLE.vote_url }])

    await user.click(toggle('XTS'))
    expect(screen.getByRole('status').textContent).toBe('+17 BPC erhalten! 🎉  Streak: 5 Tage')
    expect(screen.getAllByText('10–25 XTS')).toHaveLength(2)
  })
})
