// The embedded art. Imported here so that the bundler fingerprints the files; the sound keeps its fixed path.
import emblemUrl from './assets/icon.png'
import heroBackgroundUrl from './assets/hero_bg.png'
import wordmarkUrl from './assets/logo.png'

export { emblemUrl, heroBackgroundUrl, wordmarkUrl }

/** The new-ticket sound, served from the page's origin at a fixed path. */
export const NEW_TICKET_SOUND_URL = '/sounds/new-ticket.wav'
