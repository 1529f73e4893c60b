import { act, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import type { DownloadJob } from './clients'
import { ResumeNotice } from './ResumeNotice'
import { deferred } from './testing/fakeNative'
import type { DownloadOutcome } from './useClientDownload'

const job = (client?: string): DownloadJob => ({
  manifestUrl: 'https://files.example/files/clients/x/manifest.json',
  installPath: 'D:\\Spiele\\Client',
  ...(client !== undefined ? { client, variant: 'full' } : {}),
})

function setup(pending: DownloadJob) {
  const settled = deferred<DownloadOutcome | null>()
  const props = {
    job: pending,
    resumePending: vi.fn(() => settled.promise),
    dismissPending: vi.fn(),
    onOpenDialog: vi.fn(),
    onInstalled: vi.fn(),
  }
  render(<ResumeNotice {...props} />)
  return { props, settled, user: userEvent.setup() }
}

describe('ResumeNotice', () => {
  it.each([
    ['legion', 'Legion'],
    ['mop', 'MoP'],
    [undefined, 'MoP'],
    ['Legion', 'MoP'],
  ])('names the client %s as %s', (client, label) => {
    setup(job(client))
    expect(screen.getByText(`Unvollständiger Download gefunden (${label}).`)).toBeInTheDocument()
  })

  it('"Fortsetzen" resumes first and then opens the dialog', async () => {
    const { props, user } = setup(job('mop'))
    const order: string[] = []
    props.resumePending.mockImplementation(() => {
      order.push('resume')
      return deferred<DownloadOutcome | null>().promise
    })
    props.onOpenDialog.mockImplementation(() => order.push('open'))
    await user.click(screen.getByRole('button', { name: 'Fortsetzen' }))
    expect(order).toEqual(['resume', 'open'])
  })

  it.each<[string | undefined, DownloadOutcome, [string, string] | null]>([
    ['mop', 'done', ['mop', 'D:\\Spiele\\Client\\Wow.exe']],
    ['legion', 'done', ['legion', 'D:\\Spiele\\Client\\Wow.exe']],
    ['legion', 'cancelled', null],
    ['legion', 'failed', null],
    [undefined, 'done', null],
  ])('a resumed %s download ending %s hands over %j', async (client, outcome, handed) => {
    const { props, settled, user } = setup(job(client))
    await user.click(screen.getByRole('button', { name: 'Fortsetzen' }))
    await act(async () => settled.resolve(outcome))
    if (handed === null) expect(props.onInstalled).not.toHaveBeenCalled()
    else expect(props.onInstalled).toHaveBeenCalledWith(...handed)
  })

  it('"Verwerfen" dismisses the job', async () => {
    const { props, user } = setup(job('legion'))
    await user.click(screen.getByRole('button', { name: 'Verwerfen' }))
    expect(props.dismissPending).toHaveBeenCalledOnce()
    expect(props.resumePending).not.toHaveBeenCalled()
  })
})
