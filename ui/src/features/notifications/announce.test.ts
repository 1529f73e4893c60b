import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeInternals } from '../../test/fakeInternals'
import { announce, SOUND_WAIT_MS } from './announce'
import type { SoundPlayer } from './sound'
import { fakeNotificationPlugin, type FakeNotifier } from './testing'

const ANSWER = { title: 'Antwort auf dein Ticket', body: 'Client startet nicht' }

function world(setup: (notifier: FakeNotifier) => void = () => {}) {
  const notifier = fakeNotificationPlugin()
  setup(notifier)
  const fake = installFakeInternals(notifier.commands)
  const order: string[] = []
  const sound: SoundPlayer = { play: vi.fn(async () => void order.push('sound')) }
  const originalNotify = notifier.commands['plugin:notification|notify'] as (p: unknown) => unknown
  fake.answer({
    'plugin:notification|notify': (payload: unknown) => {
      order.push('notify')
      return originalNotify(payload)
    },
  })
  return { notifier, fake, sound, order }
}

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
})

describe('announce', () => {
  it('shows the notification and then plays the sound', async () => {
    const { notifier, sound, order } = world()
    await announce(ANSWER, sound)
    expect(notifier.shown).toEqual([ANSWER])
    expect(order).toEqual(['notify', 'sound'])
    expect(consoleError).not.toHaveBeenCalled()
  })

  it.each<[string, (n: FakeNotifier) => void, boolean, string[], string | null]>([
    ['granted by the service', (n) => (n.granted = true), true, ['is_permission_granted', 'notify'], null],
    ['not yet granted, then granted on request', (n) => (n.granted = false), true, ['is_permission_granted', 'request_permission', 'notify'], null],
    ['refused on request', (n) => ((n.granted = false), (n.requestAnswer = 'denied')), false, ['is_permission_granted', 'request_permission'], null],
    ['the permission query fails (no notification server)', (n) => (n.granted = 'fail'), false, ['is_permission_granted'],
      'Native notify failed: no notification server answered'],
    ['the request fails', (n) => ((n.granted = false), (n.requestAnswer = 'fail')), false, ['is_permission_granted', 'request_permission'],
      'Native notify failed: the permission request failed'],
    ['the server refuses the notification', (n) => (n.notifyFails = true), false, ['is_permission_granted', 'notify'],
      'Native notify failed: the notification could not be shown: refused'],
  ])('%s', async (_, setup, shown, asked, line) => {
    const { notifier, fake, sound } = world(setup)
    await announce(ANSWER, sound)
    expect(notifier.shown).toEqual(shown ? [ANSWER] : [])
    expect(fake.calls.map((c) => c.cmd.replace('plugin:notification|', ''))).toEqual(asked)
    expect(sound.play).toHaveBeenCalledTimes(1)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(line)
  })

  it('does not hold the sound back for a notification service that does not answer', async () => {
    vi.useFakeTimers()
    const { sound } = world((n) => (n.granted = 'hang'))
    const done = announce(ANSWER, sound)
    await vi.advanceTimersByTimeAsync(SOUND_WAIT_MS - 1)
    expect(sound.play).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(sound.play).toHaveBeenCalledTimes(1)
  })
})
