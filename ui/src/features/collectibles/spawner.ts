// The collectible spawner's state and timers, apart from React: the event reload every minute, the spawn tick every
// ten seconds, the hide deadline of a shown collectible, the claim with its cool-down, and the toast. The hook
// useCollectibleSpawner runs one per sign-in token and draws what `onChange` hands it.
import { isOkReply, isRecord, logFailure } from '../../api'
import { parseSiteEvent, type Collectible, type SiteEvent } from '../events'
import { fetchSpawnEvent, postClaim } from './api'
import {
  CLAIM_COOLDOWN_MS,
  EVENT_REFRESH_MS,
  isEventRunning,
  pickWeightedCollectible,
  randomBetween,
  SPAWN_CHANCE,
  SPAWN_TICK_MS,
  SPAWN_VISIBLE_MS,
  SPAWN_X_RANGE,
  SPAWN_Y_RANGE,
  spawnCandidates,
  TOAST_MS,
  type SpawnedCollectible,
} from './spawnRules'

/** The confirmation of a successful claim. */
export interface ClaimToastData {
  /** A new value for every toast, so each one enters afresh. */
  toastId: number
  name: string
  emoji: string | null
  xts: number
  bpc: number
}

/** What the overlay draws. */
export interface SpawnerView {
  /** False until the first reload has settled. */
  loaded: boolean
  /** Whether the last reload found the event collecting with collectibles to show. */
  running: boolean
  spawned: SpawnedCollectible | null
  claiming: boolean
  toast: ClaimToastData | null
}

export const IDLE_VIEW: SpawnerView = { loaded: false, running: false, spawned: null, claiming: false, toast: null }

const rewardOf = (collectible: unknown, field: 'xts_reward' | 'bpc_reward'): number => {
  const value = isRecord(collectible) ? collectible[field] : undefined
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

export class CollectibleSpawnerController {
  #view: SpawnerView = IDLE_VIEW
  #event: SiteEvent | null = null
  #candidates: Collectible[] = []
  #coolDownEnd = 0
  // Set at the click itself, so a second click before the next render sends nothing.
  #claimBusy = false
  #stopped = false
  #toastCount = 0
  #reloadTimer: number | undefined
  #tickTimer: number | undefined
  #hideTimer: number | undefined
  #toastTimer: number | undefined
  readonly #token: string
  readonly #onChange: (view: SpawnerView) => void

  constructor(token: string, onChange: (view: SpawnerView) => void) {
    this.#token = token
    this.#onChange = onChange
  }

  /** Loads the event now and then every EVENT_REFRESH_MS. */
  start(): void {
    this.#onChange(this.#view)
    void this.reload()
    this.#reloadTimer = window.setInterval(() => void this.reload(), EVENT_REFRESH_MS)
  }

  /** Stops every timer; replies that arrive later change nothing. */
  stop(): void {
    this.#stopped = true
    window.clearInterval(this.#reloadTimer)
    window.clearInterval(this.#tickTimer)
    window.clearTimeout(this.#hideTimer)
    window.clearTimeout(this.#toastTimer)
  }

  #update(change: Partial<SpawnerView>): void {
    if (this.#stopped) return
    this.#view = { ...this.#view, ...change }
    this.#onChange(this.#view)
  }

  #removeShown(): void {
    window.clearTimeout(this.#hideTimer)
    this.#hideTimer = undefined
    if (this.#view.spawned !== null) this.#update({ spawned: null })
  }

  /**
   * Asks for the current event. A reply whose `ok` is not true and a failed request both count as no event;
   * neither is reported. Without a running event or candidates the shown collectible goes and the tick stops;
   * else the tick starts its period afresh and a shown collectible keeps its deadline.
   */
  async reload(): Promise<void> {
    let event: SiteEvent | null = null
    try {
      const reply = await fetchSpawnEvent(this.#token)
      if (isOkReply(reply.body)) event = parseSiteEvent(reply.body.event)
    } catch {
      event = null
    }
    if (this.#stopped) return
    this.#event = event
    this.#candidates = spawnCandidates(event)
    const running = this.#candidates.length > 0
    window.clearInterval(this.#tickTimer)
    this.#tickTimer = undefined
    if (running) {
      this.#tickTimer = window.setInterval(() => this.tick(), SPAWN_TICK_MS)
    } else {
      this.#removeShown()
    }
    this.#update({ loaded: true, running })
  }

  /** One spawn decision; see the checks in order. */
  tick(): void {
    // The event may have ended since the last reload.
    if (!isEventRunning(this.#event, Date.now())) return
    if (Date.now() < this.#coolDownEnd) return
    // A collectible on screen, or one being claimed, holds the next back.
    if (this.#view.spawned !== null || this.#claimBusy) return
    if (Math.random() >= SPAWN_CHANCE) return
    const collectible = pickWeightedCollectible(this.#candidates)
    if (collectible === null) return
    const x = randomBetween(SPAWN_X_RANGE[0], SPAWN_X_RANGE[1])
    const y = randomBetween(SPAWN_Y_RANGE[0], SPAWN_Y_RANGE[1])
    const spawnId = `${Date.now()}-${Math.random()}`
    window.clearTimeout(this.#hideTimer)
    this.#hideTimer = window.setTimeout(() => this.#removeShown(), SPAWN_VISIBLE_MS)
    this.#update({ spawned: { spawnId, x, y, collectible } })
  }

  /**
   * Claims the shown collectible; does nothing while none is shown or a claim runs. A reply, whatever its `ok`,
   * starts the cool-down, removes the collectible and reloads the event (the claim ends after that reload); a
   * reply with `ok` true also shows the toast. A failed request only removes the collectible.
   */
  async claim(): Promise<void> {
    const shown = this.#view.spawned
    if (shown === null || this.#claimBusy) return
    this.#claimBusy = true
    this.#update({ claiming: true })
    try {
      let body: unknown
      try {
        body = (await postClaim(this.#token, shown.collectible.id)).body
      } catch (error) {
        logFailure('Collectible claim failed:', error)
        this.#removeShown()
        return
      }
      if (this.#stopped) return
      this.#coolDownEnd = Date.now() + CLAIM_COOLDOWN_MS
      this.#removeShown()
      if (isOkReply(body)) this.#showToast(shown.collectible, body.collectible)
      await this.reload()
    } finally {
      this.#claimBusy = false
      this.#update({ claiming: false })
    }
  }

  #showToast(claimed: Collectible, replied: unknown): void {
    window.clearTimeout(this.#toastTimer)
    const toast: ClaimToastData = {
      toastId: ++this.#toastCount,
      name: claimed.name,
      emoji: claimed.icon_emoji,
      xts: rewardOf(replied, 'xts_reward'),
      bpc: rewardOf(replied, 'bpc_reward'),
    }
    this.#toastTimer = window.setTimeout(() => this.#update({ toast: null }), TOAST_MS)
    this.#update({ toast })
  }
}
