// The shoutbox: the polling hook, the user bar's button with its drop-down, and the panel.
export { useShoutbox } from './useShoutbox'
export type { ShoutboxState } from './useShoutbox'
export { ShoutboxPopover } from './ShoutboxPopover'
export { ShoutboxPanel } from './ShoutboxPanel'
export type { ShoutboxProps } from './ShoutboxPanel'
export type { ShoutMessage } from './records'
