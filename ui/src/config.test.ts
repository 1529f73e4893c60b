import { afterEach, describe, expect, it, vi } from 'vitest'

async function loadConfig() {
  vi.resetModules()
  return import('./config')
}

afterEach(() => {
  vi.unstubAllEnvs()
})

describe('config', () => {
  it('falls back to the development defaults when a setting is unset or empty', async () => {
    vi.stubEnv('QH_BACKEND_ORIGIN', '')
    vi.stubEnv('QH_SITE_ORIGIN', undefined)
    const config = await loadConfig()
    expect(config.BACKEND_ORIGIN).toBe('https://api.quintara.example')
    expect(config.API_BASE).toBe('https://api.quintara.example/api')
    expect(config.SITE_ORIGIN).toBe('https://quintara.example')
  })

  it('takes the build settings, without trailing slashes', async () => {
    vi.stubEnv('QH_BACKEND_ORIGIN', 'http://127.0.0.1:4321/')
    vi.stubEnv('QH_FILES_ORIGIN', 'http://127.0.0.1:4322')
    vi.stubEnv('QH_VERSION', '2.0.0')
    const config = await loadConfig()
    expect(config.API_BASE).toBe('http://127.0.0.1:4321/api')
    expect(config.FILES_ORIGIN).toBe('http://127.0.0.1:4322')
    expect(config.APP_VERSION).toBe('2.0.0')
  })
})
