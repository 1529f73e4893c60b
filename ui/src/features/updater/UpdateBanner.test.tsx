import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { updater } from '../../native'
import { UpdateBanner, type UpdateBannerProps } from './UpdateBanner'

const RELEASE = new updater.Update({ rid: 1, available: true, currentVersion: '1.0.3', version: '1.0.4' })

function show(props: Partial<UpdateBannerProps> = {}) {
  const onInstall = vi.fn()
  render(<UpdateBanner updateInfo={RELEASE} downloading={false} progress={0} onInstall={onInstall} {...props} />)
  return { onInstall, user: userEvent.setup() }
}

describe('UpdateBanner', () => {
  it.each([0, 57, 100])('offers the release with its button, whatever the progress (%i)', async (progress) => {
    const { onInstall, user } = show({ progress })
    expect(screen.getByText('Update verfügbar – Version 1.0.4')).toBeInTheDocument()
    expect(screen.queryByText(/heruntergeladen/)).not.toBeInTheDocument()
    expect(screen.queryByRole('progressbar')).not.toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Jetzt installieren' }))
    expect(onInstall).toHaveBeenCalledOnce()
  })

  it.each([
    [0, 'Update wird heruntergeladen... 0%'],
    [42, 'Update wird heruntergeladen... 42%'],
    [100, 'Update wird heruntergeladen... 100%'],
  ])('while downloading at %i%% shows the percentage and a bar that wide, and no button', (progress, text) => {
    show({ downloading: true, progress })
    expect(screen.getByText(text)).toBeInTheDocument()
    const bar = screen.getByRole('progressbar')
    expect(bar).toHaveAttribute('aria-valuenow', String(progress))
    expect(screen.getByTestId('update-progress-fill')).toHaveStyle({ width: `${progress}%` })
    expect(screen.queryByRole('button')).not.toBeInTheDocument()
    expect(screen.queryByText(/Update verfügbar/)).not.toBeInTheDocument()
  })

  it('shows why the last install failed beside the offer, with the button for another try', async () => {
    const reason = 'the running launcher cannot update itself: /apps/hub/Games is on another file system'
    const { onInstall, user } = show({ installError: reason })
    expect(screen.getByRole('alert')).toHaveTextContent(`Update fehlgeschlagen: ${reason}`)
    expect(screen.getByText('Update verfügbar – Version 1.0.4')).toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Jetzt installieren' }))
    expect(onInstall).toHaveBeenCalledOnce()
  })

  it.each<[string, Partial<UpdateBannerProps>]>([
    ['no failure', { installError: null }],
    ['a download running', { installError: 'an earlier reason', downloading: true }],
  ])('shows no reason with %s', (_, props) => {
    show(props)
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
  })

  it('shows the download also before a release handle is known', () => {
    show({ updateInfo: null, downloading: true, progress: 5 })
    expect(screen.getByText('Update wird heruntergeladen... 5%')).toBeInTheDocument()
  })

  it.each([
    [false, 'svg.lucide-download'],
    [true, 'svg.lucide-refresh-cw.animate-spin'],
  ])('downloading %s draws its icon', (downloading, selector) => {
    show({ downloading })
    expect(document.querySelector(selector)).not.toBeNull()
  })
})
