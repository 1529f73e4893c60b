// Placeholder until the staff tools land: the name App uses.
import type { User } from '../../lib/user'
export function GmPanel(_: { token: string | null; user: User | null }) {
  return null
}
