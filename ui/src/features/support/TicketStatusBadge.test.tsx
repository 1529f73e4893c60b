import { render } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { TicketStatusBadge } from './TicketStatusBadge'

describe('TicketStatusBadge', () => {
  it.each<[string, string | null | undefined, string, string[]]>([
    ['open', 'open', 'Offen', ['text-[#aaa]', 'border-[#333]']],
    ['in_progress', 'in_progress', 'In Bearbeitung', ['text-[#f0abfc]', 'border-[#e879f9]/40', 'bg-[#e879f9]/10']],
    ['closed', 'closed', 'Geschlossen', ['text-[#4ade80]', 'border-[#14532d]/50', 'bg-[#4ade80]/5']],
    ['a status outside the table', 'escalated', 'Offen', ['text-[#aaa]', 'border-[#333]']],
    ['a status that names an object member', 'toString', 'Offen', ['text-[#aaa]']],
    ['an empty status', '', 'Offen', ['text-[#aaa]']],
    ['no status', null, 'Offen', ['text-[#aaa]']],
    ['a missing status', undefined, 'Offen', ['text-[#aaa]']],
  ])('%s shows %s', (_, status, label, classes) => {
    const { container } = render(<TicketStatusBadge status={status} />)
    const badge = container.firstElementChild as HTMLElement
    expect(badge).toHaveTextContent(label)
    expect(badge).toHaveClass('rounded-full', 'border', 'text-[8px]', 'font-bold', 'uppercase', ...classes)
  })
})
