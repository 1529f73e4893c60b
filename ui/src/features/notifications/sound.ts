// The new-ticket sound. The web view's media player cannot open the page's own app: addresses, so the file is
// fetched once from the page's origin and played from a Blob URL that every later player reuses.

export const NEW_TICKET_SOUND = '/sounds/new-ticket.wav'
export const NEW_TICKET_VOLUME = 0.6

export interface SoundPlayer {
  /** Starts a new player at the sound's volume; resolves once playback has started, failed or was refused. */
  play(): Promise<void>
}

/** A player for the sound at `path`: each play is a new element, so that sounds started together overlap. */
export function createSoundPlayer(path: string, volume: number): SoundPlayer {
  let blobUrl: Promise<string> | null = null

  const source = (): Promise<string> => {
    if (blobUrl === null) {
      const loading = (async () => {
        const response = await window.fetch(path)
        if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`)
        return URL.createObjectURL(await response.blob())
      })()
      // A failed load is tried again at the next play.
      loading.catch(() => {
        if (blobUrl === loading) blobUrl = null
      })
      blobUrl = loading
    }
    return blobUrl
  }

  return {
    async play() {
      try {
        const player = new Audio(await source())
        player.volume = volume
        await player.play()
      } catch {
        // A playback that is refused or fails is ignored.
      }
    },
  }
}

export const newTicketSound = createSoundPlayer(NEW_TICKET_SOUND, NEW_TICKET_VOLUME)
