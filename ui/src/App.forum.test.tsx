// The forum inside App: App renders whenever the state of another view changes (the shoutbox's sends and polls);
// the open thread is not rendered again for that, so no post's text is decoded again.
import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, expect, it, vi } from 'vitest'
import App from './App'
import { fakeCredentials, installBackend, json } from './api/testBackend'
import { postText } from './features/forum/display'
import { fakeStore } from './features/launcher/testing/fakeNative'
import { wireShout } from './features/shoutbox/testing'

vi.setConfig({ testTimeout: 20_000 })

// The decoding of post texts, counted: it runs as it is.
vi.mock('./features/forum/display', async (importOriginal) => {
  const display = await importOriginal<typeof import('./features/forum/display')>()
  return { ...display, postText: vi.fn(display.postText) }
})

const DEMO = { id: 7, name: 'demo', email: 'demo@beispiel.de' }
// A crafted post: 250 kB of one reference.
const CRAFTED = '&amp;'.repeat(50_000)

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.localStorage.clear()
})

it("a render of App for another view's state decodes no post of the open thread again", async () => {
  const backend = installBackend(
    {
      'GET /me': json({ ok: true, user: DEMO }),
      'GET /dashboard': json({ ok: true, data: { user: {} } }),
      'GET /shoutbox': json({ messages: [] }),
      'POST /shoutbox': json({ message: wireShout({ id: 41, content: 'Moin!' }) }),
      'GET /forum': json({ categories: [{ id: 1, name: 'Quintara', sections: [{ id: 10, subsections: [{ id: 100, title: 'Ankündigungen' }] }] }] }),
      'GET /forum/subsections/100/threads': json({ threads: { data: [{ id: 1001, title: 'Winterfest 2026' }] } }),
      'GET /forum/threads/1001': json({
        thread: { id: 1001, title: 'Winterfest 2026' },
        posts: { data: [{ id: 1, content: '<p>Ab Freitag</p>' }, { id: 2, content: CRAFTED }] },
      }),
    },
    { ...fakeStore().commands, ...fakeCredentials('tok-a').commands, check_realmlist: { found: true, value: 'x', is_correct: true, expected: 'x' } },
  )
  const user = userEvent.setup({ delay: null })
  render(<App />)
  await user.click(within(await screen.findByRole('navigation')).getByRole('button', { name: 'Community' }))
  await user.click(await screen.findByRole('button', { name: /Ankündigungen/ }))
  await user.click(await screen.findByRole('button', { name: /Winterfest 2026/ }))
  await screen.findByText('Ab Freitag')
  expect(screen.getByRole('article', { name: 'Beitrag #2' })).toHaveTextContent('&'.repeat(50_000))
  vi.mocked(postText).mockClear()

  // A shout sent: App's shoutbox state changes (sending, the new message, sent), and App renders again.
  await user.click(screen.getByRole('button', { name: 'Shoutbox' }))
  await user.type(screen.getByRole('textbox', { name: 'Nachricht' }), 'Moin!')
  await user.click(screen.getByRole('button', { name: 'Senden' }))
  await waitFor(() => expect(backend.requestsTo('POST /shoutbox')).toHaveLength(1))
  expect(await within(screen.getByRole('dialog', { name: 'Shoutbox' })).findByText('Moin!')).toBeInTheDocument()
  expect(postText).not.toHaveBeenCalled()
  expect(screen.getByText('Ab Freitag')).toBeInTheDocument()
})
