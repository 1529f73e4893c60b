import '@testing-library/jest-dom/vitest'
import { cleanup } from '@testing-library/react'
import { afterEach } from 'vitest'

afterEach(() => {
  cleanup()
  // No test leaves a shell bridge behind for the next one.
  delete window.__QH_INTERNALS__
})
