import { useRole } from '../../lib/roles'
import type { User } from '../../lib/user'

/** The badge of the user's highest staff role; nothing for a user without one. */
export function RoleBadge({ user }: { user: User | null | undefined }) {
  const { meta } = useRole(user)
  if (meta === null) return null
  const Icon = meta.icon
  return (
    <span
      className="inline-flex items-center gap-1 rounded-[2px] border px-1.5 py-0.5 text-[8px] leading-none font-bold tracking-[1px] uppercase"
      style={{
        borderColor: meta.colors.border,
        backgroundColor: meta.colors.background,
        color: meta.colors.text,
        boxShadow: `0 0 8px -2px ${meta.colors.glow}`,
      }}
    >
      <Icon size={10} strokeWidth={2.5} aria-hidden="true" />
      {meta.label}
    </span>
  )
}
