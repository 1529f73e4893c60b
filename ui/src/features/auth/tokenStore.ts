// Where the sign-in token lives between runs: the system's credential store. Earlier launchers kept it in web
// storage; such a token is moved over once.
import { logFailure } from '../../api'
import { getToken, setToken } from '../../native/credentials'

/** The web-storage key under which earlier launchers kept the token. */
export const LEGACY_TOKEN_KEY = 'quintara_token'

function readLegacyToken(): string | null {
  try {
    const value = window.localStorage.getItem(LEGACY_TOKEN_KEY)
    return value !== null && value !== '' ? value : null
  } catch {
    return null
  }
}

/**
 * The token to start with: the credential store's (a failed read counts as none), else a token left in web storage,
 * which is then moved into the credential store. When the move fails the web-storage entry stays for the next start,
 * and the token is used all the same.
 */
export async function readStartToken(): Promise<string | null> {
  try {
    const stored = await getToken()
    if (typeof stored === 'string' && stored !== '') return stored
  } catch (error) {
    logFailure('Token read failed:', error)
  }
  const legacy = readLegacyToken()
  if (legacy === null) return null
  try {
    await setToken(legacy)
    window.localStorage.removeItem(LEGACY_TOKEN_KEY)
  } catch (error) {
    logFailure('Token move failed:', error)
  }
  return legacy
}
