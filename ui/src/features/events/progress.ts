// The events page's progress: found collectibles against the number of the event's collectibles.

/** min(100, found / total × 100) when total > 0, else 0; not rounded. A negative count shows as 0. */
export function progressPercent(found: number, total: number): number {
  return total > 0 ? Math.max(0, Math.min(100, (found / total) * 100)) : 0
}

/** The line under the bar, e.g. "33% abgeschlossen". */
export function progressLine(percent: number): string {
  return `${Math.round(percent)}% abgeschlossen`
}
