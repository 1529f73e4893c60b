// The colours titles are drawn in.

/** The gold that titles and rewards without a colour of their own are drawn in. */
export const DEFAULT_TITLE_COLOR = '#c8a030'

/** A title's colour, else the default gold. */
export function titleColorOf(color: string | null): string {
  return color ?? DEFAULT_TITLE_COLOR
}

/** The colour of a reward pill's border: the text colour at an alpha of hex 60. */
export function rewardBorderColor(color: string | null): string {
  return `${titleColorOf(color)}60`
}
