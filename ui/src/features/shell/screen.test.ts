import { describe, expect, it } from 'vitest'
import { chooseScreen, type AuthView, type Screen } from './screen'

describe('chooseScreen', () => {
  it.each<[string | null, AuthView, Screen]>([
    [null, 'login', 'login'],
    [null, 'register', 'register'],
    ['', 'login', 'login'],
    ['', 'register', 'register'],
    ['tok', 'login', 'portal'],
    ['tok', 'register', 'portal'],
  ])('token %j with %s -> %s', (token, authView, screen) => {
    expect(chooseScreen(token, authView)).toBe(screen)
  })
})
