// Which screen the window shows: without a sign-in token one of the two sign-in screens, with one the portal
// (also before the user record has arrived).

export type AuthView = 'login' | 'register'

export type Screen = 'login' | 'register' | 'portal'

export function chooseScreen(token: string | null, authView: AuthView): Screen {
  if (token === null || token === '') return authView === 'register' ? 'register' : 'login'
  return 'portal'
}
