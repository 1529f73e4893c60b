// What the forum's components make of the records: picture addresses, plain post text, dates, the author's role
// tag and name colour, and the colours of a title pill.
import { BACKEND_ORIGIN } from '../../config'
import type { ActiveTitle, PostAuthor } from './records'

const GOLD = '#c8a030'

/**
 * Where an author's avatar loads from: a value starting with "http" as it is, one starting with "/" after the
 * backend origin, any other after the backend origin and "/storage/"; null (no picture) when empty or missing.
 */
export function forumAvatarUrl(avatar: string | null | undefined): string | null {
  if (typeof avatar !== 'string' || avatar === '') return null
  if (avatar.startsWith('http')) return avatar
  if (avatar.startsWith('/')) return `${BACKEND_ORIGIN}${avatar}`
  return `${BACKEND_ORIGIN}/storage/${avatar}`
}

// A tag that ends a line, read where a tag starts: "br" as a start or an end tag (a browser reads "</br>" as a line
// break too), or the start or end of a block (paragraph, division, list and list item, heading, quote,
// preformatted text, rule, table and table row). Any case; the name ends where the HTML parser ends one, at a
// blank, "/" or ">", so "<brx>" and "<px>" are other tags.
const LINE_TAG =
  /<(?:\/?(br)|\/?(?:p|div|ul|ol|li|h[1-6]|blockquote|pre|hr|table|thead|tbody|tfoot|tr))(?=[\t\n\f\r />])/iy
const STARTS_WITH_BREAK = /^[\r\n]/
// The blanks that leave a line without text of its own.
const BLANK = /[^ \t\f]/
const LAST_BREAK = /[\r\n](?=[^\r\n]*$)/

/**
 * A post's text without its markup. Every run from "<" to the next ">" is deleted; a line-break tag leaves a line
 * break in its place, and the start or end of a block leaves one between the text before and after it, unless
 * that line break is there anyway: the text so far ends a line (nothing but blanks since the last line break, or
 * nothing at all), or the text after it starts with a line break (typed, or a line-break tag, with only tags
 * between), or nothing follows. Inline tags leave nothing. Line breaks typed as characters and runs of blanks
 * stay. Character references are left for `postText`.
 *
 * One pass: once a "<" has no ">" after it, no later one has either, and the rest is text (a regular expression
 * would search to the end again from every further "<").
 */
export function stripTags(content: string): string {
  let text = ''
  // A block boundary after text on this line waits for the next text, to see whether a line break starts it.
  let boundary = false
  // The current line (since the last line break) holds more than blanks.
  let lineHasText = false
  const addText = (piece: string) => {
    if (piece === '') return
    if (boundary && !STARTS_WITH_BREAK.test(piece)) {
      text += '\n'
      lineHasText = false
    }
    boundary = false
    text += piece
    const lastBreak = LAST_BREAK.exec(piece)
    lineHasText = lastBreak === null ? lineHasText || BLANK.test(piece) : BLANK.test(piece.slice(lastBreak.index + 1))
  }
  let at = 0
  while (at < content.length) {
    const open = content.indexOf('<', at)
    const close = open < 0 ? -1 : content.indexOf('>', open)
    if (close < 0) {
      addText(content.slice(at))
      break
    }
    addText(content.slice(at, open))
    LINE_TAG.lastIndex = open
    const name = LINE_TAG.exec(content)
    if (name !== null) {
      if (name[1] !== undefined) {
        text += '\n'
        boundary = false
        lineHasText = false
      } else if (lineHasText) {
        boundary = true
      }
    }
    at = close + 1
  }
  return text
}

// A character reference as the HTML parser starts one: "&" and a name (the parser decides which part of it is a
// known name), a decimal or a hexadecimal number, with or without the closing ";". Anything else after "&" stays.
const REFERENCE = /&(?:[A-Za-z0-9]+|#[0-9]+|#[xX][0-9A-Fa-f]+);?/g

let referenceBox: HTMLTextAreaElement | null = null

// What each reference read so far stands for. A post may hold the same few references tens of thousands of times;
// the parser reads each once. Distinct references are few in real posts: the table starts afresh when full.
const decodedReferences = new Map<string, string>()
const DECODED_REFERENCES_MAX = 2048

/**
 * What one reference stands for, read by the HTML parser itself, so names, numbers and their odd cases (a name
 * without ";", a number out of range) come out as a browser shows them. The textarea belongs to a document of its
 * own without a window and takes text only: nothing written into it runs or loads.
 */
function decodeReference(reference: string): string {
  const known = decodedReferences.get(reference)
  if (known !== undefined) return known
  referenceBox ??= document.implementation.createHTMLDocument('').createElement('textarea')
  referenceBox.innerHTML = reference
  const decoded = referenceBox.textContent ?? reference
  if (decodedReferences.size >= DECODED_REFERENCES_MAX) decodedReferences.clear()
  decodedReferences.set(reference, decoded)
  return decoded
}

/**
 * What a post card shows of a post's `content`: the text without its tags, then every character reference
 * replaced by its character. The result is text: a decoded "<i>" is shown as written, never as an element, and
 * a reference that decodes to another reference ("&amp;lt;") is decoded once.
 */
export function postText(content: string): string {
  return stripTags(content).replace(REFERENCE, decodeReference)
}

const NUMERIC_DATE = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'numeric', year: 'numeric' })
const LONG_DATE = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'long', year: 'numeric' })
const TIME = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' })

function dateOf(value: string | null): Date | null {
  if (value === null || value === '') return null
  const date = new Date(value)
  return Number.isNaN(date.getTime()) ? null : date
}

/** A thread list date: "7.3.2025"; empty when missing or not a date. */
export function formatThreadDate(value: string | null): string {
  const date = dateOf(value)
  return date === null ? '' : NUMERIC_DATE.format(date)
}

/** A post's date: "7. März 2025 um 14:05"; empty when missing or not a date. */
export function formatPostDate(value: string | null): string {
  const date = dateOf(value)
  return date === null ? '' : `${LONG_DATE.format(date)} um ${TIME.format(date)}`
}

export interface RoleTag {
  label: string
  /** Tailwind classes of the tag: text colour, border and face. */
  className: string
}

const ROLE_TAGS: readonly [keyof Pick<PostAuthor, 'is_admin' | 'is_gm' | 'is_support'>, RoleTag][] = [
  ['is_admin', { label: 'Admin', className: 'text-[#f87171] border-[#991b1b]/40 bg-[#7f1d1d]/20' }],
  ['is_gm', { label: 'GM', className: 'text-[#c084fc] border-[#6b21a8]/40 bg-[#581c87]/20' }],
  ['is_support', { label: 'Support', className: 'text-[#60a5fa] border-[#1e40af]/40 bg-[#1e3a8a]/20' }],
]

/** The tag of the author's first set role flag (admin, GM, support), or null. */
export function roleTagOf(author: PostAuthor): RoleTag | null {
  for (const [field, tag] of ROLE_TAGS) if (author[field]) return tag
  return null
}

/** The author's name colour: red for an admin, purple for a GM, gold for everyone else (supporters too). */
export function authorNameColor(author: PostAuthor): string {
  if (author.is_admin) return '#f87171'
  if (author.is_gm) return '#c084fc'
  return GOLD
}

export interface PillColors {
  color: string
  borderColor: string
  backgroundColor: string
}

/** A title pill's colours: the title's colour (gold without one), its border at 0x40 alpha, its face at 0x15. */
export function titlePillColors(title: ActiveTitle): PillColors {
  const color = title.color ?? GOLD
  return { color, borderColor: `${color}40`, backgroundColor: `${color}15` }
}
