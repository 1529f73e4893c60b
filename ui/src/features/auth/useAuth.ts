// The sign-in token and the signed-in user record.
import { useCallback, useEffect, useRef, useState } from 'react'
import { isOkReply, isRecord, isSuccessStatus, logFailure, messageOf, type ApiReply } from '../../api'
import type { User } from '../../lib/user'
import { deleteToken, setToken as storeToken } from '../../native/credentials'
import { fetchMe, firstFieldError, issuedToken, issuedUser, postLogin, postRegister } from './api'
import { readStartToken } from './tokenStore'

export interface AuthState {
  /** False until the stored token has been read; the screen is chosen only after that. */
  ready: boolean
  token: string | null
  user: User | null
  /** A login or registration is running. */
  loading: boolean
  /** The text of the last failed login or registration, until the next attempt. */
  error: string | null
  login(identifier: string, password: string): Promise<boolean>
  register(username: string, email: string, password: string): Promise<boolean>
  logout(): Promise<void>
}

/** The text shown for a registration answered with an error status. */
export function registerErrorText(body: unknown): string {
  const text = isRecord(body) && body.errors !== undefined && body.errors !== null ? firstFieldError(body.errors) : messageOf(body)
  return text ?? 'Registrierung fehlgeschlagen.'
}

/** The text shown for a login answered with an error status. */
export function loginErrorText(body: unknown): string {
  return messageOf(body) ?? 'Login fehlgeschlagen.'
}

export function useAuth(): AuthState {
  const [ready, setReady] = useState(false)
  const [token, setTokenState] = useState<string | null>(null)
  const [user, setUser] = useState<User | null>(null)
  const [loading, setLoading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  // The token that replies are checked against, so that a late answer for an earlier token changes nothing.
  const current = useRef<string | null>(null)
  const started = useRef(false)

  const adopt = useCallback((next: string | null) => {
    current.current = next
    setTokenState(next)
  }, [])

  useEffect(() => {
    if (started.current) return
    started.current = true
    void readStartToken().then((stored) => {
      adopt(stored)
      setReady(true)
    })
  }, [adopt])

  const logout = useCallback(async () => {
    try {
      await deleteToken()
    } catch (failure) {
      logFailure('Logout error:', failure)
    }
    adopt(null)
    setUser(null)
  }, [adopt])

  // Whenever the token becomes a value: ask the backend whose it is.
  useEffect(() => {
    if (token === null || token === '') return
    const sentWith = token
    fetchMe(sentWith).then(
      (reply) => {
        if (current.current !== sentWith) return
        if (isOkReply(reply.body) && isRecord(reply.body.user)) setUser(reply.body.user as User)
        else void logout()
      },
      (failure: unknown) => logFailure('Me fetch failed:', failure),
    )
  }, [token, logout])

  const signIn = useCallback(
    async (send: () => Promise<ApiReply>, errorText: (body: unknown) => string, consoleText: string) => {
      setLoading(true)
      setError(null)
      try {
        const reply = await send()
        if (!isSuccessStatus(reply.status)) {
          setError(errorText(reply.body))
          return false
        }
        const issued = issuedToken(reply.body)
        if (issued === null) {
          setError('Kein Token erhalten.')
          return false
        }
        await storeToken(issued)
        adopt(issued)
        setUser(issuedUser(reply.body))
        return true
      } catch (failure) {
        logFailure(consoleText, failure)
        setError('Server nicht erreichbar.')
        return false
      } finally {
        setLoading(false)
      }
    },
    [adopt],
  )

  const login = useCallback(
    (identifier: string, password: string) =>
      signIn(() => postLogin(identifier, password), loginErrorText, 'Login error:'),
    [signIn],
  )

  const register = useCallback(
    (username: string, email: string, password: string) =>
      signIn(() => postRegister(username, email, password), registerErrorText, 'Register error:'),
    [signIn],
  )

  return { ready, token, user, loading, error, login, register, logout }
}
