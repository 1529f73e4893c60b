// The news as App shows them: loaded once at start in strict mode, without the sign-in token, on the home view
// and the views without a page of their own.
import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { StrictMode } from 'react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import App from '../../App'
import { fakeCredentials, installBackend, json } from '../../api/testBackend'
import { fakeStore } from '../launcher/testing/fakeNative'

vi.setConfig({ testTimeout: 20_000 })

const NEWS = Array.from({ length: 9 }, (_, index) => ({
  id: 200 + index,
  title: `Meldung ${index + 1}`,
  img_url: null,
  created_at: '2025-03-07T12:00:00Z',
  likes_count: 1,
  comments_count: 1,
}))

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.localStorage.clear()
})

describe('news in the portal', () => {
  it('loads once without the token while the token-bound requests carry it, and shows on Startseite and Shop', async () => {
    const credentials = fakeCredentials('tok-demo')
    const backend = installBackend(
      {
        'GET /news': json({ success: true, data: NEWS }),
        'GET /me': json({ ok: true, user: { id: 7, name: 'demo' } }),
      },
      { ...fakeStore().commands, ...credentials.commands },
    )
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    )
    const main = () => document.querySelector('main') as HTMLElement
    await waitFor(() => expect(within(main()).getAllByRole('button', { name: /Meldung/ })).toHaveLength(7))
    await waitFor(() => expect(backend.requestsTo('GET /me').length).toBeGreaterThan(0))
    expect(backend.requestsTo('GET /me')[0].headers.authorization).toBe('Bearer tok-demo')

    const user = userEvent.setup({ delay: null })
    const nav = screen.getByRole('navigation')
    await user.click(within(nav).getByRole('button', { name: /Community/ }))
    await waitFor(() => expect(within(main()).queryByRole('button', { name: /Meldung 1/ })).not.toBeInTheDocument())
    await user.click(within(nav).getByRole('button', { name: /Shop/ }))
    expect(within(main()).getAllByRole('button', { name: /Meldung/ })).toHaveLength(7)
    await user.click(within(nav).getByRole('button', { name: /Startseite/ }))
    expect(within(main()).getAllByRole('button', { name: /Meldung/ })).toHaveLength(7)

    const requests = backend.requestsTo('GET /news')
    expect(requests).toHaveLength(1)
    expect(requests[0].headers.authorization).toBeUndefined()
  })
})
