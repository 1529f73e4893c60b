import { afterEach, describe, expect, it, vi } from 'vitest'
import { createSoundPlayer, NEW_TICKET_SOUND, NEW_TICKET_VOLUME, newTicketSound } from './sound'
import { probeSound } from './testing'

afterEach(() => {
  vi.unstubAllGlobals()
})

describe('the new-ticket sound', () => {
  it('is the embedded file at 0.6 of full volume', async () => {
    const probe = probeSound()
    await newTicketSound.play()
    expect(vi.mocked(window.fetch)).toHaveBeenCalledWith(NEW_TICKET_SOUND)
    expect(probe.played).toEqual([{ src: expect.stringMatching(/^blob:/), volume: 0.6 }])
    expect(NEW_TICKET_VOLUME).toBe(0.6)
  })

  it('fetches the file once and plays every sound from the same Blob URL, each in a player of its own', async () => {
    const probe = probeSound()
    const sound = createSoundPlayer('/sounds/test.wav', 0.6)
    await Promise.all([sound.play(), sound.play(), sound.play()])
    await sound.play()
    expect(probe.fetches()).toBe(1)
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1)
    expect(probe.played).toHaveLength(4)
    expect(new Set(probe.played.map((p) => p.src)).size).toBe(1)
  })

  it.each<[string, () => Promise<Response>]>([
    ['the fetch fails', () => Promise.reject(new TypeError('Load failed'))],
    ['the file is missing', async () => new Response('', { status: 404 })],
  ])('plays nothing and says nothing when %s, and tries the file again at the next play', async (_, failing) => {
    const probe = probeSound()
    const real = vi.mocked(window.fetch).getMockImplementation()!
    vi.mocked(window.fetch).mockImplementationOnce(failing)
    const consoleError = vi.spyOn(console, 'error')
    const sound = createSoundPlayer('/sounds/test.wav', 0.6)
    await expect(sound.play()).resolves.toBeUndefined()
    expect(probe.played).toEqual([])
    vi.mocked(window.fetch).mockImplementation(real)
    await sound.play()
    expect(probe.played).toHaveLength(1)
    expect(probe.fetches()).toBe(2)
    expect(consoleError).not.toHaveBeenCalled()
  })

  it('ignores a refused playback', async () => {
    const probe = probeSound()
    probe.refuse()
    const consoleError = vi.spyOn(console, 'error')
    await expect(createSoundPlayer('/sounds/test.wav', 0.6).play()).resolves.toBeUndefined()
    expect(consoleError).not.toHaveBeenCalled()
  })
})
