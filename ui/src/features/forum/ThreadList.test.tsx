import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { ForumIndex } from './ForumIndex'
import { parseForumIndex, parseThread, type ForumSubsection, type ForumThread } from './records'
import { ThreadList, type ThreadListProps } from './ThreadList'

vi.setConfig({ testTimeout: 20_000 })

const local = (...parts: [number, number, number, number, number]) => new Date(...parts).toISOString()

describe('ForumIndex', () => {
  const categories = parseForumIndex({
    categories: [
      {
        id: 1,
        name: 'Quintara',
        sections: [
          {
            id: 10,
            title: 'Allgemeines',
            subsections: [
              {
                id: 100,
                title: 'Ankündigungen',
                description: 'Neuigkeiten des Teams',
                posts_count: 1234,
                last_post: { threadTitle: 'Winterfest 2026', timeAgo: 'vor 2 Stunden', userName: 'gamemaster' },
              },
            ],
          },
          { id: 11, subsections: [{ id: 110, title: 'Ohne Zahl' }] },
        ],
      },
    ],
  })!

  it('shows only the loading line while loading', () => {
    render(<ForumIndex categories={categories} loading onSubsectionClick={vi.fn()} />)
    expect(screen.getByText('Lade Forum...')).toBeInTheDocument()
    expect(screen.queryByText('Quintara')).not.toBeInTheDocument()
  })

  it('lists categories, section titles and subsection rows with their counts and last post', () => {
    render(<ForumIndex categories={categories} loading={false} onSubsectionClick={vi.fn()} />)
    expect(screen.getByRole('heading', { name: 'Quintara' })).toBeInTheDocument()
    expect(screen.getAllByRole('heading', { level: 3 }).map((heading) => heading.textContent)).toEqual(['Allgemeines'])
    const [full, bare] = screen.getAllByRole('button')
    expect(full).toHaveTextContent('Ankündigungen')
    expect(full).toHaveTextContent('Neuigkeiten des Teams')
    expect(full).toHaveTextContent('1.234Threads')
    expect(full).toHaveTextContent('Winterfest 2026')
    expect(full).toHaveTextContent('vor 2 Stunden')
    expect(full).toHaveTextContent('von gamemaster')
    // A subsection without a count shows 0, and without a last post no "von".
    expect(bare).toHaveTextContent('Ohne Zahl0Threads')
    expect(bare).not.toHaveTextContent('von')
  })

  it('opens the pressed subsection', async () => {
    const onSubsectionClick = vi.fn()
    render(<ForumIndex categories={categories} loading={false} onSubsectionClick={onSubsectionClick} />)
    await userEvent.setup({ delay: null }).click(screen.getByRole('button', { name: /Ohne Zahl/ }))
    expect(onSubsectionClick).toHaveBeenCalledWith(categories[0].sections[1].subsections[0])
  })
})

const SUBSECTION: ForumSubsection = {
  id: 100,
  title: 'Ankündigungen',
  description: 'Neuigkeiten des Teams',
  posts_count: 0,
  last_post: null,
}

function thread(fields: Record<string, unknown>): ForumThread {
  return parseThread({ id: 1, title: 'Thread', ...fields })!
}

function renderList(props: Partial<ThreadListProps> = {}) {
  const all: ThreadListProps = {
    subsection: SUBSECTION,
    threads: [],
    loading: false,
    posting: false,
    onThreadClick: vi.fn(),
    onBack: vi.fn(),
    onCreateThread: vi.fn(async () => true),
    ...props,
  }
  const view = render(<ThreadList {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

/** The thread rows: every button but the header's two. */
const threadRows = () =>
  screen.getAllByRole('button').filter((button) => !['Neuer Thread', ''].includes(button.textContent ?? ''))

const submitButton = () => screen.getByRole('button', { name: /^Erstell/ })

describe('ThreadList header and list', () => {
  it('shows the subsection and goes back', async () => {
    const { onBack, user } = renderList()
    expect(screen.getByRole('heading', { name: 'Ankündigungen' })).toBeInTheDocument()
    expect(screen.getByText('Neuigkeiten des Teams')).toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Zurück' }))
    expect(onBack).toHaveBeenCalledOnce()
  })

  it.each<[string, Partial<ThreadListProps>, string]>([
    ['loading', { loading: true, threads: [thread({})] }, 'Lade Threads...'],
    ['an empty list', { threads: [] }, 'Noch keine Threads vorhanden.'],
  ])('%s shows one line', (_, props, line) => {
    renderList(props)
    expect(screen.getByText(line)).toBeInTheDocument()
    expect(threadRows()).toEqual([])
  })

  it.each<[string, Record<string, unknown>, string[], string, string]>([
    ['pinned and closed', { is_pinned: true, is_closed: true }, ['Angepinnt', 'Geschlossen'], '📌 Thread', 'text-[#c8a030]'],
    ['pinned', { is_pinned: true }, ['Angepinnt'], '📌 Thread', 'text-[#c8a030]'],
    ['closed', { is_closed: true }, ['Geschlossen'], 'Thread', 'text-[#ccc]'],
    ['neither', {}, [], 'Thread', 'text-[#ccc]'],
  ])('a %s thread shows its marks and title', (_, fields, marks, title, colour) => {
    renderList({ threads: [thread(fields)] })
    const [row] = threadRows()
    expect(within(row).queryAllByLabelText(/Angepinnt|Geschlossen/).map((icon) => icon.getAttribute('aria-label'))).toEqual(marks)
    const line = within(row).getByText(title.replace('📌 ', ''), { exact: false })
    expect(line.textContent).toBe(title)
    expect(line).toHaveClass(colour)
  })

  it('shows author, date, counts and the last reply, and opens the pressed thread', async () => {
    const entry = thread({
      author: { name: 'demo' },
      created_at: local(2025, 2, 7, 14, 5),
      replies_count: 1200,
      views: 34567,
      last_reply_by: { name: 'helfer', at: local(2025, 2, 8, 9, 0) },
    })
    const { onThreadClick, user } = renderList({ threads: [entry, thread({ id: 2, title: 'Leer' })] })
    const [row, bare] = threadRows()
    expect(row).toHaveTextContent('von demo · 7.3.2025')
    expect(within(row).getByTitle('Antworten')).toHaveTextContent('1.200')
    expect(within(row).getByTitle('Aufrufe')).toHaveTextContent('34.567')
    expect(row).toHaveTextContent('helfer8.3.2025')
    // Missing counts show 0; a missing author or date leaves them empty.
    expect(within(bare).getByTitle('Antworten')).toHaveTextContent('0')
    expect(within(bare).getByTitle('Aufrufe')).toHaveTextContent('0')
    expect(bare).toHaveTextContent(/^Leervon · 00$/)
    await user.click(row)
    expect(onThreadClick).toHaveBeenCalledWith(entry)
  })
})

describe('ThreadList new-thread form', () => {
  it('opens and closes with "Neuer Thread"', async () => {
    const { user } = renderList()
    expect(screen.queryByRole('form', { name: 'Neuen Thread erstellen' })).not.toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    expect(screen.getByRole('form', { name: 'Neuen Thread erstellen' })).toBeInTheDocument()
    expect(screen.getByPlaceholderText('Titel...')).toBeInTheDocument()
    expect(screen.getByPlaceholderText('Inhalt...')).toHaveAttribute('rows', '4')
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    expect(screen.queryByRole('form')).not.toBeInTheDocument()
  })

  it.each<[string, string, string, boolean]>([
    ['both empty', '', '', true],
    ['only a title', 'Titel', '', true],
    ['only a text', '', 'Text', true],
    ['a title of blanks', '   ', 'Text', true],
    ['a text of blanks', 'Titel', ' \n ', true],
    ['both filled', 'Titel', 'Text', false],
    ['both filled with blanks around', ' Titel ', ' Text ', false],
  ])('"Erstellen" with %s: disabled %s', async (_, title, text, disabled) => {
    const { user, onCreateThread } = renderList()
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    if (title !== '') await user.type(screen.getByPlaceholderText('Titel...'), title)
    if (text !== '') await user.type(screen.getByPlaceholderText('Inhalt...'), text)
    expect(submitButton()).toHaveTextContent('Erstellen')
    if (disabled) expect(submitButton()).toBeDisabled()
    else expect(submitButton()).toBeEnabled()
    // Enter in the title field submits the form: blank fields send nothing.
    await user.type(screen.getByPlaceholderText('Titel...'), '{Enter}')
    expect(onCreateThread).toHaveBeenCalledTimes(disabled ? 0 : 1)
    if (!disabled) expect(onCreateThread).toHaveBeenCalledWith(title, text)
  })

  it('is disabled and reads "Erstelle..." while posting', async () => {
    const { user, onCreateThread } = renderList({ posting: true })
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    await user.type(screen.getByPlaceholderText('Titel...'), 'Titel')
    await user.type(screen.getByPlaceholderText('Inhalt...'), 'Text')
    expect(submitButton()).toHaveTextContent('Erstelle...')
    expect(submitButton()).toBeDisabled()
    await user.type(screen.getByPlaceholderText('Titel...'), '{Enter}')
    expect(onCreateThread).not.toHaveBeenCalled()
  })

  it('"Abbrechen" closes the form and keeps both fields', async () => {
    const { user } = renderList()
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    await user.type(screen.getByPlaceholderText('Titel...'), 'Titel')
    await user.type(screen.getByPlaceholderText('Inhalt...'), 'Text')
    await user.click(screen.getByRole('button', { name: 'Abbrechen' }))
    expect(screen.queryByRole('form')).not.toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    expect(screen.getByPlaceholderText('Titel...')).toHaveValue('Titel')
    expect(screen.getByPlaceholderText('Inhalt...')).toHaveValue('Text')
  })

  it.each<[string, boolean]>([
    ['a created thread empties and closes the form', true],
    ['a refusal keeps the form open with its contents', false],
  ])('%s', async (_, created) => {
    const { user, onCreateThread } = renderList({ onCreateThread: vi.fn(async () => created) })
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    await user.type(screen.getByPlaceholderText('Titel...'), ' Neu ')
    await user.type(screen.getByPlaceholderText('Inhalt...'), 'Zeile 1{Enter}Zeile 2')
    await user.click(submitButton())
    expect(onCreateThread).toHaveBeenCalledWith(' Neu ', 'Zeile 1\nZeile 2')
    if (created) {
      expect(screen.queryByRole('form')).not.toBeInTheDocument()
      await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
      expect(screen.getByPlaceholderText('Titel...')).toHaveValue('')
      expect(screen.getByPlaceholderText('Inhalt...')).toHaveValue('')
    } else {
      expect(screen.getByPlaceholderText('Titel...')).toHaveValue(' Neu ')
      expect(screen.getByPlaceholderText('Inhalt...')).toHaveValue('Zeile 1\nZeile 2')
    }
  })
})

describe('ThreadList: typing while the new thread is sent', () => {
  // [case, typed meanwhile into the title and the text, created, the form open after, the title and text after]
  it.each<[string, [string, string], boolean, boolean, [string, string]]>([
    ['nothing typed, created: emptied and closed', ['', ''], true, false, ['', '']],
    ['the title changed, created: the title kept, the text emptied, the form open', [' 2', ''], true, true, ['Neu 2', '']],
    ['the text changed, created: the text kept, the title emptied, the form open', ['', ' und mehr'], true, true, ['', 'Text und mehr']],
    ['both changed, refused: both kept, the form open', [' 2', ' und mehr'], false, true, ['Neu 2', 'Text und mehr']],
  ])('%s', async (_, [typedTitle, typedText], created, open, [title, text]) => {
    let answer: (created: boolean) => void = () => {}
    const onCreateThread = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)))
    const { user } = renderList({ onCreateThread })
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    await user.type(screen.getByPlaceholderText('Titel...'), 'Neu')
    await user.type(screen.getByPlaceholderText('Inhalt...'), 'Text')
    await user.click(submitButton())
    expect(onCreateThread).toHaveBeenCalledWith('Neu', 'Text')
    if (typedTitle !== '') await user.type(screen.getByPlaceholderText('Titel...'), typedTitle)
    if (typedText !== '') await user.type(screen.getByPlaceholderText('Inhalt...'), typedText)
    answer(created)
    await waitFor(() => expect(onCreateThread.mock.results[0].value).resolves.toBe(created))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(screen.queryByRole('form') !== null).toBe(open)
    if (!open) await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    expect(screen.getByPlaceholderText('Titel...')).toHaveValue(title)
    expect(screen.getByPlaceholderText('Inhalt...')).toHaveValue(text)
  })

  it('a form closed with "Abbrechen" while sending stays closed, emptied once created', async () => {
    let answer: (created: boolean) => void = () => {}
    const { user } = renderList({ onCreateThread: vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve))) })
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    await user.type(screen.getByPlaceholderText('Titel...'), 'Neu')
    await user.type(screen.getByPlaceholderText('Inhalt...'), 'Text')
    await user.click(submitButton())
    await user.click(screen.getByRole('button', { name: 'Abbrechen' }))
    answer(true)
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(screen.queryByRole('form')).not.toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Neuer Thread' }))
    expect(screen.getByPlaceholderText('Titel...')).toHaveValue('')
    expect(screen.getByPlaceholderText('Inhalt...')).toHaveValue('')
  })
})
