// Placeholder until the collectible spawner lands: the name App uses.
export function CollectibleSpawner(_: { token: string | null }) {
  return null
}
