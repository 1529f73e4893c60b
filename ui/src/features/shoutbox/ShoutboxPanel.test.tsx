import { act, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { BACKEND_ORIGIN } from '../../config'
import type { User } from '../../lib/user'
import type { ShoutMessage } from './records'
import { ShoutboxPanel, type ShoutboxProps } from './ShoutboxPanel'
import { shout } from './testing'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

const DEMO: User = { id: 7, name: 'demo' }
const MINE = shout({ id: 1, user_id: 7, sender_name: 'demo', content: 'von mir' })
const THEIRS = shout({ id: 2, user_id: 9, sender_name: 'admin', content: 'vom Admin', is_admin: true, is_gm: true })

let scrolled: ReturnType<typeof vi.fn>
beforeEach(() => {
  // jsdom has no layout, so no scrollIntoView of its own.
  scrolled = vi.fn()
  Element.prototype.scrollIntoView = scrolled as unknown as Element['scrollIntoView']
})
afterEach(() => {
  delete (Element.prototype as Partial<Element>).scrollIntoView
})

function renderPanel(props: Partial<ShoutboxProps> = {}) {
  const all: ShoutboxProps = {
    messages: [MINE, THEIRS],
    sending: false,
    error: null,
    onSend: vi.fn(),
    onDelete: vi.fn(),
    currentUser: DEMO,
    ...props,
  }
  const view = render(<ShoutboxPanel {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const rows = () => screen.queryAllByRole('listitem')
const rowOf = (content: string) => screen.getByText(content).closest('li') as HTMLElement
const input = () => screen.getByPlaceholderText('Nachricht schreiben...') as HTMLInputElement
const sendButton = () => screen.getByRole('button', { name: 'Senden' })
const deleteButtons = () => screen.queryAllByRole('button', { name: 'Nachricht löschen' })

describe('ShoutboxPanel list', () => {
  it.each<[string, ShoutMessage[], string]>([
    ['no messages', [], '0 Nachrichten'],
    ['one message has no singular form', [MINE], '1 Nachrichten'],
    ['two messages', [MINE, THEIRS], '2 Nachrichten'],
  ])('counts %s in the header', (_, messages, header) => {
    renderPanel({ messages })
    expect(screen.getByText(header)).toBeInTheDocument()
    expect(rows()).toHaveLength(messages.length)
    expect(screen.queryByText('Noch keine Nachrichten') !== null).toBe(messages.length === 0)
  })

  it('shows the messages in the order given, with name and time', () => {
    const at = new Date(2025, 2, 1, 9, 7).toISOString()
    renderPanel({ messages: [shout({ id: 5, content: 'eins', created_at: at }), shout({ id: 6, content: 'zwei', created_at: null })] })
    expect(rows().map((row) => within(row).getByTestId('shout-bubble').textContent)).toEqual(['eins', 'zwei'])
    expect(rows()[0].querySelector('time')?.textContent).toBe('09:07')
    expect(rows()[1].querySelector('time')?.textContent).toBe('')
  })

  it('draws markup in a message as text', () => {
    const { container } = renderPanel({ messages: [shout({ content: '<img src=x onerror="alert(1)"><b>fett</b>' })] })
    expect(screen.getByText('<img src=x onerror="alert(1)"><b>fett</b>')).toBeInTheDocument()
    expect(container.querySelector('img, b')).toBeNull()
  })

  it.each<[string, User | null, boolean[]]>([
    ['the signed-in user', DEMO, [true, false]],
    ['a user whose id is a numeric text', { id: '7', name: 'demo' }, [true, false]],
    ['another user', { id: 9, name: 'admin' }, [false, true]],
    ['an unknown user', null, [false, false]],
    ['a user record without an id', { name: 'demo' }, [false, false]],
    ['a user whose id is empty', { id: '', name: 'demo' }, [false, false]],
  ])('mirrors the own messages of %s', (_, currentUser, own) => {
    renderPanel({ currentUser })
    expect(rows().map((row) => row.dataset.own === 'true')).toEqual(own)
    for (const [index, row] of rows().entries()) {
      expect(row.classList.contains('flex-row-reverse')).toBe(own[index])
      expect(within(row).getByTestId('shout-bubble').classList.contains('bg-[#1a3a10]')).toBe(own[index])
    }
  })

  it.each<[string, User | null]>([
    ['a signed-in user', DEMO],
    ['an unknown user', null],
    ['a user record without an id', { name: 'demo' }],
  ])('never counts a message without a sender as own for %s', (_, currentUser) => {
    renderPanel({ messages: [shout({ id: 3, user_id: null, content: 'anonym' })], currentUser })
    expect(rowOf('anonym').dataset.own).toBe('false')
  })

  it.each<[string, Partial<ShoutMessage>, string, string | null]>([
    ['an admin in red', { is_admin: true }, 'rgb(248, 113, 113)', 'Admin'],
    ['a GM in purple', { is_gm: true }, 'rgb(192, 132, 252)', 'GM'],
    ['a supporter in blue', { is_support: true }, 'rgb(96, 165, 250)', 'Support'],
    ['the first true flag wins', { is_gm: true, is_support: true }, 'rgb(192, 132, 252)', 'GM'],
    ['an admin who is also a GM', { is_admin: true, is_gm: true }, 'rgb(248, 113, 113)', 'Admin'],
    ['no role in gold', {}, 'rgb(200, 160, 48)', null],
  ])('names %s', (_, flags, color, tag) => {
    renderPanel({ messages: [shout({ sender_name: 'jemand', ...flags })] })
    expect(screen.getByText('jemand')).toHaveStyle({ color })
    const tags = ['Admin', 'GM', 'Support'].filter((label) => screen.queryByText(label) !== null)
    expect(tags).toEqual(tag === null ? [] : [tag])
  })

  it.each<[string, Partial<ShoutMessage>, string | null, string]>([
    ['a picture path from the backend', { sender_avatar: 'avatars/7.png' }, `${BACKEND_ORIGIN}/avatars/7.png`, ''],
    ['a path with a leading slash', { sender_avatar: '/avatars/7.png' }, `${BACKEND_ORIGIN}/avatars/7.png`, ''],
    ['a full address as it is', { sender_avatar: 'https://cdn.example/a.png' }, 'https://cdn.example/a.png', ''],
    ['the first character in capitals', { sender_avatar: null, sender_name: 'ömer' }, null, 'Ö'],
    ['nothing without a name', { sender_avatar: null, sender_name: null }, null, ''],
  ])('shows %s in the avatar', (_, fields, src, initial) => {
    renderPanel({ messages: [shout(fields)] })
    const avatar = screen.getByTestId('shout-avatar')
    expect(avatar.querySelector('img')?.getAttribute('src') ?? null).toBe(src)
    expect(avatar.textContent).toBe(initial)
  })

  it('falls back to the initial when the picture does not load', () => {
    renderPanel({ messages: [shout({ sender_avatar: 'avatars/weg.png', sender_name: 'demo' })] })
    const avatar = screen.getByTestId('shout-avatar')
    act(() => {
      avatar.querySelector('img')?.dispatchEvent(new Event('error'))
    })
    expect(avatar.textContent).toBe('D')
  })

  it('shows the error line only while there is an error', () => {
    const { rerender, ...props } = renderPanel({ error: 'Bitte warte noch 4s' })
    expect(screen.getByRole('alert')).toHaveTextContent('Bitte warte noch 4s')
    rerender(<ShoutboxPanel {...props} error={null} />)
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })
})

describe('ShoutboxPanel delete control', () => {
  it.each<[string, User | null, boolean]>([
    ['a player', { id: 7, name: 'demo' }, false],
    ['an unknown user', null, false],
    ['an admin', { id: 1, is_admin: true }, true],
    ['a gamemaster', { id: 2, is_gm: true }, true],
    ['a supporter', { id: 3, is_support: true }, true],
    ['a supporter whose flag is 1', { id: 3, is_support: 1 }, true],
  ])('for %s', async (_, currentUser, staff) => {
    const { user, onDelete } = renderPanel({ currentUser })
    expect(deleteButtons()).toEqual([])
    for (const content of ['von mir', 'vom Admin']) {
      await user.hover(rowOf(content))
      expect(within(rowOf(content)).queryAllByRole('button', { name: 'Nachricht löschen' })).toHaveLength(staff ? 1 : 0)
      // Only the row under the pointer shows it.
      expect(deleteButtons()).toHaveLength(staff ? 1 : 0)
    }
    if (!staff) return
    // A click without moving the simulated pointer: its move from the row onto the control reads as leaving the row.
    fireEvent.click(within(rowOf('vom Admin')).getByRole('button', { name: 'Nachricht löschen' }))
    expect(onDelete).toHaveBeenCalledExactlyOnceWith(2)
    await user.unhover(rowOf('vom Admin'))
    expect(deleteButtons()).toEqual([])
  })
})

describe('ShoutboxPanel input', () => {
  it('keeps at most 500 characters', async () => {
    const { user } = renderPanel()
    await user.click(input())
    await user.paste('x'.repeat(600))
    expect(input().value).toHaveLength(500)
    expect(input()).toHaveAttribute('maxLength', '500')
  })

  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>]>([
    ['Enter', (user) => user.keyboard('{Enter}')],
    ['the send button', (user) => user.click(sendButton())],
  ])('%s sends the trimmed text and empties the input at once', async (_, submit) => {
    const { user, onSend } = renderPanel()
    await user.type(input(), '  Hallo Welt  ')
    await submit(user)
    expect(onSend).toHaveBeenCalledExactlyOnceWith('Hallo Welt')
    expect(input().value).toBe('')
  })

  it.each<[string, string, boolean, boolean]>([
    ['an empty input', '', false, true],
    ['an input of spaces', '    ', false, true],
    ['a text while sending', 'Hallo', true, true],
    ['a text while idle', 'Hallo', false, false],
  ])('with %s the send button is disabled: %s', async (_, typed, sending, disabled) => {
    const { user, onSend } = renderPanel({ sending })
    if (typed !== '') await user.type(input(), typed)
    expect(sendButton()).toHaveProperty('disabled', disabled)
    await user.type(input(), '{Enter}')
    expect(onSend).toHaveBeenCalledTimes(disabled ? 0 : 1)
    expect(input().value).toBe(disabled ? typed : '')
  })
})

describe('ShoutboxPanel scrolling', () => {
  it('brings the end mark into view for each new list and when the error line comes, not for other changes', () => {
    const { rerender, ...props } = renderPanel()
    expect(scrolled).toHaveBeenCalledTimes(1)
    expect(scrolled.mock.contexts[0]).toBe(screen.getByTestId('shout-end'))
    expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'nearest' })

    rerender(<ShoutboxPanel {...props} sending={true} />)
    expect(scrolled).toHaveBeenCalledTimes(1)
    // The error line takes room from the list.
    rerender(<ShoutboxPanel {...props} error="Bitte warte noch 2s" />)
    expect(scrolled).toHaveBeenCalledTimes(2)
    rerender(<ShoutboxPanel {...props} error="Bitte warte noch 1s" />)
    expect(scrolled).toHaveBeenCalledTimes(2)
    // A poll replaces the list even when nothing changed.
    rerender(<ShoutboxPanel {...props} error="Bitte warte noch 1s" messages={[...props.messages]} />)
    expect(scrolled).toHaveBeenCalledTimes(3)
    rerender(<ShoutboxPanel {...props} error="Bitte warte noch 1s" messages={[...props.messages, shout({ id: 8, content: 'neu' })]} />)
    expect(scrolled).toHaveBeenCalledTimes(4)
  })
})
