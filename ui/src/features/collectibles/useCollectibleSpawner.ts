// One spawner per sign-in token: a new token starts afresh (no cool-down carried over), none stops it.
import { useCallback, useEffect, useRef, useState } from 'react'
import { CollectibleSpawnerController, IDLE_VIEW, type SpawnerView } from './spawner'

export interface CollectibleSpawnerState extends SpawnerView {
  /** Claims the shown collectible; ignored while none is shown or a claim runs. */
  claim(): void
}

export function useCollectibleSpawner(token: string | null): CollectibleSpawnerState {
  const [view, setView] = useState<SpawnerView>(IDLE_VIEW)
  const controller = useRef<CollectibleSpawnerController | null>(null)

  useEffect(() => {
    if (token === null || token === '') {
      setView(IDLE_VIEW)
      return
    }
    const spawner = new CollectibleSpawnerController(token, setView)
    controller.current = spawner
    spawner.start()
    return () => {
      spawner.stop()
      if (controller.current === spawner) controller.current = null
    }
  }, [token])

  const claim = useCallback(() => void controller.current?.claim(), [])
  return { ...view, claim }
}
