import './spawner.css'
import { ClaimToast, ClaimToastSlot } from './ClaimToast'
import { SpawnedCollectibleButton } from './SpawnedCollectibleButton'
import { useCollectibleSpawner } from './useCollectibleSpawner'

/**
 * The overlay in which an event's collectibles show up now and then while the event collects, and the toast of a
 * claim. It draws nothing in the layout of its own (the toast's place is an empty box while no toast shows).
 */
export function CollectibleSpawner({ token }: { token: string | null }) {
  const { loaded, running, spawned, claiming, toast, claim } = useCollectibleSpawner(token)
  return (
    <>
      {loaded && running && spawned !== null && (
        <SpawnedCollectibleButton key={spawned.spawnId} spawned={spawned} disabled={claiming} onClaim={claim} />
      )}
      <ClaimToastSlot>{toast !== null && <ClaimToast key={toast.toastId} toast={toast} />}</ClaimToastSlot>
    </>
  )
}
