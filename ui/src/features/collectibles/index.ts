// The collectible spawner: the overlay App renders while signed in, and its rules.
export { ClaimToast } from './ClaimToast'
export { CollectibleSpawner } from './CollectibleSpawner'
export type { ClaimToastData, SpawnerView } from './spawner'
export {
  CLAIM_COOLDOWN_MS,
  EVENT_REFRESH_MS,
  isEventRunning,
  pickWeightedCollectible,
  randomBetween,
  SPAWN_CHANCE,
  SPAWN_TICK_MS,
  SPAWN_VISIBLE_MS,
  spawnCandidates,
  spawnRarityStyle,
} from './spawnRules'
export type { SpawnedCollectible, SpawnRarityStyle } from './spawnRules'
