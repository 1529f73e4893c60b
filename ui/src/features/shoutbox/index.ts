// Placeholder until the shoutbox lands: the names App and the user bar use.
import type { User } from '../../lib/user'
export type ShoutMessage = Record<string, unknown>
export interface ShoutboxState {
  messages: ShoutMessage[]
  sending: boolean
  error: string | null
  sendMessage(text: string): Promise<void>
  deleteMessage(id: number): Promise<void>
}
export function useShoutbox(_token: string | null): ShoutboxState {
  return { messages: [], sending: false, error: null, sendMessage: async () => {}, deleteMessage: async () => {} }
}
export interface ShoutboxProps {
  messages: ShoutMessage[]
  sending: boolean
  error: string | null
  onSend(text: string): void
  onDelete(id: number): void
  currentUser: User | null
}
export function ShoutboxPopover(_: ShoutboxProps) {
  return null
}
