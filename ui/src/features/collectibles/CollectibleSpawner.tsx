import './spawner.css'
import { ClaimToast } from './ClaimToast'
import { SpawnedCollectibleButton } from './SpawnedCollectibleButton'
import { useCollectibleSpawner } from './useCollectibleSpawner'

/**
 * The overlay in which an event's collectibles show up now and then while the event collects, and the toast of a
 * claim. It draws nothing in the layout of its own.
 */
export function CollectibleSpawner({ token }: { token: string | null }) {
  const { loaded, running, spawned, claiming, toast, claim } = useCollectibleSpawner(token)
  return (
    <>
      {loaded && running && spawned !== null && (
        <SpawnedCollectibleButton key={spawned.spawnId} spawned={spawned} disabled={claiming} onClaim={claim} />
      )}
      {toast !== null && <ClaimToast key={toast.toastId} toast={toast} />}
    </>
  )
}
