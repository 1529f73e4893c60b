import { act, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ShoutboxProps } from './ShoutboxPanel'
import { ShoutboxPopover } from './ShoutboxPopover'
import { shout } from './testing'

vi.setConfig({ testTimeout: 20_000 })

const realInnerHeight = window.innerHeight
beforeEach(() => {
  Element.prototype.scrollIntoView = vi.fn() as unknown as Element['scrollIntoView']
})
afterEach(() => {
  delete (Element.prototype as Partial<Element>).scrollIntoView
  setWindowHeight(realInnerHeight)
})

function setWindowHeight(height: number) {
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: height })
}

function renderPopover(props: Partial<ShoutboxProps> = {}) {
  const all: ShoutboxProps = {
    messages: [shout({ id: 1, content: 'Hallo zusammen' })],
    sending: false,
    error: null,
    onSend: vi.fn(),
    onDelete: vi.fn(),
    currentUser: { id: 7, name: 'demo' },
    ...props,
  }
  const view = render(
    <div>
      <p>Anderswo</p>
      <ShoutboxPopover {...all} />
    </div>,
  )
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const toggle = () => screen.getByRole('button', { name: 'Shoutbox' })
const dropdown = () => screen.queryByRole('dialog', { name: 'Shoutbox' })
const press = (target: Element, type: 'mousedown' | 'mouseup') =>
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0 }))
  })

/** Places the button's bottom edge `bottom` px down the window. */
function placeButton(bottom: number) {
  vi.spyOn(toggle(), 'getBoundingClientRect').mockReturnValue(
    { top: bottom - 34, bottom, left: 900, right: 934, width: 34, height: 34, x: 900, y: bottom - 34 } as DOMRect,
  )
}

describe('ShoutboxPopover button', () => {
  it('opens and closes on a press, showing whether it is open', async () => {
    const { user } = renderPopover()
    expect(toggle()).toHaveAttribute('title', 'Shoutbox')
    expect(dropdown()).not.toBeInTheDocument()
    expect(toggle()).toHaveAttribute('aria-expanded', 'false')
    expect(toggle().classList.contains('text-[#777]')).toBe(true)

    await user.click(toggle())
    expect(dropdown()).toBeInTheDocument()
    expect(dropdown()).toHaveTextContent('Hallo zusammen')
    expect(toggle()).toHaveAttribute('aria-expanded', 'true')
    expect(toggle().classList.contains('text-[#4ade80]')).toBe(true)

    await user.click(toggle())
    expect(dropdown()).not.toBeInTheDocument()
    expect(toggle().classList.contains('text-[#777]')).toBe(true)
  })

  it('closes on a mouse press outside, before the button is released', async () => {
    const { user } = renderPopover()
    await user.click(toggle())
    const outside = screen.getByText('Anderswo')
    press(outside, 'mousedown')
    expect(dropdown()).not.toBeInTheDocument()
    press(outside, 'mouseup')
    expect(dropdown()).not.toBeInTheDocument()
  })

  it.each([1, 2])('closes on a press of mouse button %i outside too', async (button) => {
    const { user } = renderPopover()
    await user.click(toggle())
    act(() => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }))
    })
    expect(dropdown()).not.toBeInTheDocument()
  })

  it('stays open while the drop-down itself is used', async () => {
    const { user, onSend } = renderPopover()
    await user.click(toggle())
    await user.click(screen.getByText('Hallo zusammen'))
    await user.type(screen.getByPlaceholderText('Nachricht schreiben...'), 'Moin{Enter}')
    expect(onSend).toHaveBeenCalledWith('Moin')
    expect(dropdown()).toBeInTheDocument()
  })

  it('drops the typed text when it closes', async () => {
    const { user } = renderPopover()
    await user.click(toggle())
    await user.type(screen.getByPlaceholderText('Nachricht schreiben...'), 'halb fertig')
    await user.click(toggle())
    await user.click(toggle())
    expect(screen.getByPlaceholderText('Nachricht schreiben...')).toHaveValue('')
  })
})

describe('ShoutboxPopover height', () => {
  it.each<[string, number, number, number]>([
    ['the full height where there is room', 1200, 380, 440],
    ['the room under the button in an 800 px window', 800, 380, 800 - 380 - 4 - 8],
    ['the room in the smallest window', 700, 380, 700 - 380 - 4 - 8],
    ['nothing below zero', 300, 380, 0],
  ])('is %s', async (_, windowHeight, buttonBottom, height) => {
    setWindowHeight(windowHeight)
    const { user } = renderPopover()
    placeButton(buttonBottom)
    await user.click(toggle())
    expect(dropdown()).toHaveStyle({ height: `${height}px` })
  })

  it('follows the window when it is resized while open', async () => {
    setWindowHeight(1200)
    const { user } = renderPopover()
    placeButton(380)
    await user.click(toggle())
    expect(dropdown()).toHaveStyle({ height: '440px' })
    setWindowHeight(750)
    act(() => {
      window.dispatchEvent(new Event('resize'))
    })
    expect(dropdown()).toHaveStyle({ height: `${750 - 380 - 4 - 8}px` })
  })

  it('has its final height before the list first scrolls to the newest message', async () => {
    setWindowHeight(800)
    const heights: string[] = []
    Element.prototype.scrollIntoView = vi.fn(() => {
      heights.push(dropdown()?.style.height ?? 'none')
    }) as unknown as Element['scrollIntoView']
    const { user } = renderPopover()
    placeButton(380)
    await user.click(toggle())
    expect(heights).toEqual([`${800 - 380 - 4 - 8}px`])
  })

  it('measures again each time it opens', async () => {
    setWindowHeight(800)
    const { user } = renderPopover()
    placeButton(380)
    await user.click(toggle())
    await user.click(toggle())
    // An update banner above the bar has pushed the button down meanwhile.
    placeButton(430)
    await user.click(toggle())
    expect(dropdown()).toHaveStyle({ height: `${800 - 430 - 4 - 8}px` })
  })
})
