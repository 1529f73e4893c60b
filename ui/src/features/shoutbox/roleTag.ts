// The sender's role tag and name colour, chosen by the first of the sender's role flags that is set.
import type { ShoutMessage } from './records'

export interface RoleTag {
  label: string
  /** Tailwind classes of the tag: text colour, border and face. */
  className: string
  /** The text colour, also used for the sender's name. */
  color: string
}

const ROLE_TAGS: readonly [keyof Pick<ShoutMessage, 'is_admin' | 'is_gm' | 'is_support'>, RoleTag][] = [
  ['is_admin', { label: 'Admin', color: '#f87171', className: 'text-[#f87171] border-[#991b1b]/40 bg-[#7f1d1d]/20' }],
  ['is_gm', { label: 'GM', color: '#c084fc', className: 'text-[#c084fc] border-[#6b21a8]/40 bg-[#581c87]/20' }],
  ['is_support', { label: 'Support', color: '#60a5fa', className: 'text-[#60a5fa] border-[#1e40af]/40 bg-[#1e3a8a]/20' }],
]

/** The name colour of a sender without a role. */
export const PLAIN_NAME_COLOR = '#c8a030'

export function roleTagOf(message: ShoutMessage): RoleTag | null {
  for (const [field, tag] of ROLE_TAGS) if (message[field]) return tag
  return null
}
