import { describe, expect, it, vi } from 'vitest'
import { installFakeInternals } from '../test/fakeInternals'
import { emit, listen, once, type Event } from './event'

const progress = {
  partIndex: 0,
  partsTotal: 2,
  partName: 'client.7z.001',
  overallBytesDownloaded: 1024,
  overallBytesTotal: 4096,
  phase: 'downloading',
}

describe('listen', () => {
  it('registers with the event plugin for any target', async () => {
    const fake = installFakeInternals()
    await listen('download-progress', () => {})
    const [payload] = fake.callsTo('plugin:event|listen')
    expect(payload).toEqual({ event: 'download-progress', target: { kind: 'Any' }, handler: expect.any(Number) })
    expect(fake.hasCallback(payload.handler)).toBe(true)
  })

  it('delivers {event, id, payload} to the handler, only for its own event', async () => {
    const fake = installFakeInternals()
    const seen: Event<typeof progress>[] = []
    await listen<typeof progress>('download-progress', (e) => seen.push(e))
    fake.fire('download-progress', progress)
    fake.fire('something-else', 1)
    fake.fire('download-progress', { ...progress, phase: 'extracting' })
    expect(seen).toEqual([
      { event: 'download-progress', id: expect.any(Number), payload: progress },
      { event: 'download-progress', id: expect.any(Number), payload: { ...progress, phase: 'extracting' } },
    ])
  })

  it('gives each listener its own id and delivery', async () => {
    const fake = installFakeInternals()
    const a = vi.fn()
    const b = vi.fn()
    await listen('download-progress', a)
    await listen('download-progress', b)
    fake.fire('download-progress', 7)
    expect(a).toHaveBeenCalledOnce()
    expect(b).toHaveBeenCalledOnce()
    expect(a.mock.calls[0][0].id).not.toBe(b.mock.calls[0][0].id)
  })

  it('unlisten removes the listener at the plugin, stops delivery at once and runs only once', async () => {
    const fake = installFakeInternals()
    const handler = vi.fn()
    const unlisten = await listen('download-progress', handler)
    const { handler: callbackId } = fake.callsTo('plugin:event|listen')[0]
    const [eventId] = fake.listenerIds('download-progress')

    unlisten()
    // An event already queued before the plugin removed the listener is not delivered.
    fake.runCallback(callbackId, { event: 'download-progress', id: eventId, payload: progress })
    unlisten()
    await vi.waitFor(() => expect(fake.hasCallback(callbackId)).toBe(false))

    expect(handler).not.toHaveBeenCalled()
    expect(fake.callsTo('plugin:event|unlisten')).toEqual([{ event: 'download-progress', eventId }])
    expect(fake.listenerCount('download-progress')).toBe(0)
  })

  it('rejects and drops its callback when the plugin refuses', async () => {
    const fake = installFakeInternals({
      'plugin:event|listen': () => {
        throw 'Command plugin:event|listen not allowed by ACL'
      },
    })
    await expect(listen('download-progress', () => {})).rejects.toBe(
      'Command plugin:event|listen not allowed by ACL',
    )
    const { handler } = fake.callsTo('plugin:event|listen')[0]
    expect(fake.hasCallback(handler)).toBe(false)
  })

  it('once delivers one event and then unlistens', async () => {
    const fake = installFakeInternals()
    const handler = vi.fn()
    await once('ready', handler)
    fake.fire('ready', 1)
    fake.fire('ready', 2)
    expect(handler).toHaveBeenCalledOnce()
    expect(handler.mock.calls[0][0].payload).toBe(1)
    await vi.waitFor(() => expect(fake.listenerCount('ready')).toBe(0))
  })
})

describe('emit', () => {
  it.each([
    ['with a payload', { a: 1 }, { event: 'ping', payload: { a: 1 } }],
    ['without a payload', undefined, { event: 'ping' }],
  ])('sends the event %s', async (_, payload, wire) => {
    const fake = installFakeInternals()
    await emit('ping', payload)
    expect(fake.callsTo('plugin:event|emit')).toEqual([wire])
  })

  it('reaches page listeners', async () => {
    installFakeInternals()
    const handler = vi.fn()
    await listen('ping', handler)
    await emit('ping', 'hello')
    expect(handler).toHaveBeenCalledWith({ event: 'ping', id: expect.any(Number), payload: 'hello' })
  })
})
