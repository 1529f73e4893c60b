// The one way a failed call is reported: a single English console line, a fixed text ending in a colon, then the
// error. The screen keeps what it showed.

/** The error as text: strings as they are (the plugins reject with text), errors by name and message. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return `${error.name}: ${error.message}`
  try {
    const json = JSON.stringify(error)
    return json === undefined ? String(error) : json
  } catch {
    return String(error)
  }
}

/** Writes "<text> <error>" to the developer console, e.g. logFailure("Me fetch failed:", error). */
export function logFailure(text: string, error: unknown): void {
  console.error(`${text} ${errorText(error)}`)
}
