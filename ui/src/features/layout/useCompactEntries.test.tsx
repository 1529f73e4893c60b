import { render, screen } from '@testing-library/react'
import { useRef } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { useCompactEntries } from './TitleBar'

// jsdom does no layout: widths come from data attributes here.
const saved = {
  offsetWidth: Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetWidth'),
  clientWidth: Object.getOwnPropertyDescriptor(Element.prototype, 'clientWidth'),
}
beforeEach(() => {
  Object.defineProperty(HTMLElement.prototype, 'offsetWidth', {
    configurable: true,
    get(this: HTMLElement) {
      return Number(this.dataset.w ?? 0)
    },
  })
  Object.defineProperty(Element.prototype, 'clientWidth', {
    configurable: true,
    get(this: HTMLElement) {
      return Number(this.dataset.cw ?? 0)
    },
  })
})
afterEach(() => {
  if (saved.offsetWidth) Object.defineProperty(HTMLElement.prototype, 'offsetWidth', saved.offsetWidth)
  if (saved.clientWidth) Object.defineProperty(Element.prototype, 'clientWidth', saved.clientWidth)
})

/** A bar 1000 px wide with 24 px insets, 32 px gaps, an emblem of 30 px and controls of 100 px. */
function Bar({ entries }: { entries: number[] }) {
  const nav = useRef<HTMLElement>(null)
  const compact = useCompactEntries(nav, entries.length)
  return (
    <div data-cw={1000} style={{ paddingLeft: '24px', paddingRight: '24px', columnGap: '32px' }}>
      <span data-w={30} />
      <nav ref={nav} data-testid="nav" data-compact={compact}>
        {entries.map((width, i) => (
          <b key={i} data-w={compact ? width - 16 : width} />
        ))}
      </nav>
      <span data-w={100} />
    </div>
  )
}

// Room for the entries: 1000 - 48 - (30 + 32) - (100 + 32) = 758 px.
describe('useCompactEntries', () => {
  it.each<[string, number[], boolean]>([
    ['entries that fit keep the full insets', [120, 120, 120, 120, 120, 120], false],
    ['exactly the room keeps them', [158, 120, 120, 120, 120, 120], false],
    ['one pixel more takes the narrower insets', [159, 120, 120, 120, 120, 120], true],
  ])('%s', (_, entries, compact) => {
    render(<Bar entries={entries} />)
    expect(screen.getByTestId('nav').dataset.compact).toBe(String(compact))
  })

  it('measures at full insets again, so it returns to them once the entries fit', () => {
    const { rerender } = render(<Bar entries={[130, 130, 130, 130, 130, 130]} />)
    expect(screen.getByTestId('nav').dataset.compact).toBe('true')
    rerender(<Bar entries={[130, 130, 130, 130, 130]} />)
    expect(screen.getByTestId('nav').dataset.compact).toBe('false')
  })
})
