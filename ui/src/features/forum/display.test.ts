import { describe, expect, it, vi } from 'vitest'
import { BACKEND_ORIGIN } from '../../config'
import {
  authorNameColor,
  forumAvatarUrl,
  formatPostDate,
  formatThreadDate,
  postText,
  roleTagOf,
  stripTags,
  titlePillColors,
} from './display'
import { parseAuthor } from './records'

describe('forumAvatarUrl', () => {
  it.each<[string, string | null | undefined, string | null]>([
    ['a full https address as it is', 'https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['a full http address as it is', 'http://127.0.0.1:9/a.png', 'http://127.0.0.1:9/a.png'],
    ['a leading slash after the origin', '/img/a.png', `${BACKEND_ORIGIN}/img/a.png`],
    ['a bare path under /storage/', 'avatars/a.png', `${BACKEND_ORIGIN}/storage/avatars/a.png`],
    ['a file name under /storage/', 'a.png', `${BACKEND_ORIGIN}/storage/a.png`],
    // Only the start "http" decides, as the backend's paths never begin with it otherwise.
    ['a path that merely contains http', 'avatars/http.png', `${BACKEND_ORIGIN}/storage/avatars/http.png`],
    ['empty: no picture', '', null],
    ['null: no picture', null, null],
    ['missing: no picture', undefined, null],
  ])('%s', (_, avatar, url) => {
    expect(forumAvatarUrl(avatar)).toBe(url)
  })
})

describe('stripTags', () => {
  it.each([
    ['paragraphs and inline tags', '<p>Hallo <b>Welt</b></p>', 'Hallo Welt'],
    ['attributes with quotes', '<a href="https://x.example/?a=1&b=2">Link</a>', 'Link'],
    ['character references stay as written', 'Tom &amp; Jerry &lt;3', 'Tom &amp; Jerry &lt;3'],
    ['line breaks typed as characters stay', 'eins\nzwei\r\ndrei', 'eins\nzwei\r\ndrei'],
    ['runs of spaces stay', 'a    b', 'a    b'],
    ['a "<" without a closing ">" stays', '3 < 5 und mehr', '3 < 5 und mehr'],
    ['a run ends at the next ">", not a later one', 'x <a <b> y > z', 'x  y > z'],
    ['a lone ">" stays', 'a > b', 'a > b'],
    ['a script tag goes, its text stays as text', '<script>alert(1)</script>', 'alert(1)'],
    ['an empty text', '', ''],
  ])('%s', (_, content, shown) => {
    expect(stripTags(content)).toBe(shown)
  })

  // A line-break tag becomes a line break; the close of a paragraph, a list item or a heading ends a line.
  it.each([
    // Valid: what an HTML store or an editor sends.
    ['a line-break tag between two words', 'Zeile eins<br>Zeile zwei', 'Zeile eins\nZeile zwei'],
    ['a line-break tag after a colon', 'ab 6:00 Uhr:<br>Realms', 'ab 6:00 Uhr:\nRealms'],
    ['in capitals', 'a<BR>b<Br>c', 'a\nb\nc'],
    ['closed by a slash', 'a<br/>b<br />c<BR/>d', 'a\nb\nc\nd'],
    ['with attributes', 'a<br class="x">b<br\tdata-x=\'1\' />c', 'a\nb\nc'],
    ['as an end tag, which a browser reads as one', 'a</br>b', 'a\nb'],
    ['each of several', 'a<br><br>b<br>', 'a\n\nb\n'],
    ['beside a typed line break, each counts', 'a<br>\nb', 'a\n\nb'],
    ['two paragraphs', '<p>eins</p><p>zwei</p>', 'eins\nzwei'],
    ['a paragraph with attributes and in capitals', '<p class="x">eins</P ><p>zwei</p>', 'eins\nzwei'],
    ['list items', '<ul><li>eins</li><li>zwei</li></ul>', 'eins\nzwei'],
    ['headings of every level', '<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>x', '1\n2\n3\n4\n5\n6\nx'],
    ['a heading before a paragraph', '<h2>Titel</h2>Text', 'Titel\nText'],
    ['a paragraph followed by a line-break tag: one break', '<p>a</p><br>b', 'a\nb'],
    ['a paragraph followed by a typed line break: one break', '<p>a</p>\n<p>b</p>', 'a\nb'],
    ['a paragraph followed by a typed CR LF or CR: one break', '<p>a</p>\r\nb</p>\rc', 'a\r\nb\rc'],
    ['a line-break tag after other tags', '<p>a</p><div><br>b', 'a\nb'],
    ['a paragraph inside a list item: one break', '<ul><li><p>a</p></li><li><p>b</p></li></ul>', 'a\nb'],
    ['nothing after the last closing tag', '<p>a</p>', 'a'],
    ['only tags after the last closing tag', '<ul><li>a</li></ul></div>', 'a'],
    ['a blank after a closing tag is text of its own', '<p>a</p> <p>b</p>', 'a\n b'],
    ['the post of the sample', '<p>Am <b>Do</b> ab 6:00 Uhr:<br>Realms &amp; Launcher.</p>\n<p>Dauer:    zwei Stunden.</p>', 'Am Do ab 6:00 Uhr:\nRealms &amp; Launcher.\nDauer:    zwei Stunden.'],
    // Everything else stays as it is.
    ['plain text', 'Hallo Welt', 'Hallo Welt'],
    ['runs of blanks', 'a    b \t c', 'a    b \t c'],
    ['typed line breaks', 'eins\nzwei\r\ndrei\n\n', 'eins\nzwei\r\ndrei\n\n'],
    ['inline tags', 'a<span>b</span><b>c</b><i>d</i><a href="x">e</a><code>f</code>g', 'abcdefg'],
    ['names that only start like a block', 'a<px>b<divx>c<hrx>d<trx>e</ulx>f<h7>g</h0>h<tablex>i', 'abcdefghi'],
    // Hostile: what only looks like a line-break tag.
    ['an unclosed line-break tag stays text', 'a<br', 'a<br'],
    ['an unclosed line-break tag before a later ">" is a tag to it', 'a<br b > c', 'a\n c'],
    ['a longer name is no line-break tag', 'a<brx>b<br-x>c<bra/>d', 'abcd'],
    ['a blank after "<" makes no tag name', 'a< br>b', 'ab'],
    ['a closing paragraph tag inside an attribute is part of that tag', '<a title="</p>x">y', 'x">y'],
    ['a line-break tag inside an attribute is part of that tag', 'a<a title="<br>">b', 'a">b'],
    ['a reference stays a reference', 'a&lt;br&gt;b', 'a&lt;br&gt;b'],
    // Every block's start and end ends a line, once.
    ['a list after text', 'Punkt<ul><li>Unterpunkt', 'Punkt\nUnterpunkt'],
    ['a rule', 'oben<hr>unten', 'oben\nunten'],
    ['a rule closed by a slash, in capitals', 'oben<HR />unten', 'oben\nunten'],
    ['divisions', 'a<div>b</div>c<div class="x">d</DIV>e', 'a\nb\nc\nd\ne'],
    ['a quote', 'Er schrieb:<blockquote>Zitat</blockquote>Antwort', 'Er schrieb:\nZitat\nAntwort'],
    ['preformatted text', 'a<pre>code</pre>b', 'a\ncode\nb'],
    ['nested lists', '<ul><li>a<ul><li>b</li><li>c</li></ul></li><li>d</li></ul>e', 'a\nb\nc\nd\ne'],
    ['an ordered list after text', 'Schritte:<ol><li>eins</li><li>zwei</li></ol>', 'Schritte:\neins\nzwei'],
    ['an opening paragraph after text', 'Text<p>Absatz</p>', 'Text\nAbsatz'],
    ['an opening heading after text', 'Text<h3>Titel</h3>mehr', 'Text\nTitel\nmehr'],
    ['paragraphs never closed', '<p>eins<p>zwei<p>drei', 'eins\nzwei\ndrei'],
    ['opening tags of paragraphs, items and headings', '<p>a<li>b<h1>c', 'a\nb\nc'],
    ['closing tags of blocks', 'a</div>b</span>c</ul>d</pre>e</blockquote>f</ol>g', 'a\nbc\nd\ne\nf\ng'],
    ['table rows', '<table><tr><td>a</td></tr><tr><td>b</td></tr></table>c', 'a\nb\nc'],
    ['a table after text, its rows in sections', 'x<table><tbody><tr><td>a</td></tr></tbody></table>', 'x\na'],
    ['a run of boundaries: one break', 'a</p></li></ul><hr><div><blockquote><p>b', 'a\nb'],
    ['blocks inside blocks: one break each', '<div><p>a</p></div><div><p>b</p></div>', 'a\nb'],
    ['rules one after the other: one break', 'a<hr><hr>b', 'a\nb'],
    ['a line-break tag before a block: one break', 'a<br><div>b</div>', 'a\nb'],
    ['a line-break tag at the end of a paragraph: one break', '<p>a<br></p><p>b</p>', 'a\nb'],
    ['a typed line break before a block: one break', 'a\n<div>b', 'a\nb'],
    ['a typed line break and blanks before a block: no extra line', 'a\n  <p>b', 'a\n  b'],
    ['blocks at the very start and end give no break', '<div><p>a</p></div>', 'a'],
    ['blanks before the first block give no break', '  <p>a', '  a'],
  ])('line breaks: %s', (_, content, shown) => {
    expect(stripTags(content)).toBe(shown)
  })
})

describe('postText', () => {
  it.each([
    // Valid: what an HTML store sends for what the user typed.
    ['an apostrophe, an ampersand and quotes by number', 'Geht&#39;s heute? A &#38; B &#34;ja&#34;', 'Geht\'s heute? A & B "ja"'],
    ['named references', 'Tom &amp; Jerry &lt;3 &quot;x&quot; &apos;y&apos;', 'Tom & Jerry <3 "x" \'y\''],
    ['a non-breaking space', 'a&nbsp;b', 'a\u00a0b'],
    ['names beyond the basic ones', '&euro; &auml;&szlig; &hellip; &rarr; &NotEqualTilde;', '€ äß … → \u2242\u0338'],
    ['hexadecimal references in either case', '&#x41;&#X42;&#x1F600;&#x00e4;', 'AB😀ä'],
    ['decimal references with leading zeros', '&#065;&#00228;', 'Aä'],
    ['a reference typed as text is decoded once', '&amp;lt;b&amp;gt; &amp;amp;', '&lt;b&gt; &amp;'],
    ['tags go first, then the references', '<p>Hallo <b>Welt</b> &amp; mehr</p>', 'Hallo Welt & mehr'],
    ['line-break tags and paragraphs end lines', '<p>Zeile eins<br>Zeile zwei</p><p>a &amp; b</p>', 'Zeile eins\nZeile zwei\na & b'],
    ['line breaks and runs of blanks stay', '<p>eins\nzwei</p>\r\n<p>a    b&#10;c</p>', 'eins\nzwei\r\na    b\nc'],
    ['blanks by reference at the very start stay', '&#32;&#9;x', ' \tx'],
    // Odd input, decoded as a browser reads it in a page's text.
    ['a known name without ";"', 'a &amp b &copy 2026', 'a & b © 2026'],
    ['a known name without ";" runs on into letters', '&notit; &ampx', '¬it; &x'],
    ['an unknown name stays', '&bogus; &; & b &', '&bogus; &; & b &'],
    ['"&#" without digits stays', '&#; &#x; &#xZ; &#a;', '&#; &#x; &#xZ; &#a;'],
    ['a number without ";"', '&#65 &#x42-', 'A B-'],
    ['zero, surrogates and numbers out of range give the replacement character', '&#0;&#xD800;&#x110000;&#99999999999;', '\ufffd'.repeat(4)],
    ['the old code page numbers 128 to 159', '&#128;&#150;&#x9F;', '€–Ÿ'],
    ['an empty text', '', ''],
  ])('%s', (_, content, shown) => {
    expect(postText(content)).toBe(shown)
  })

  // Hostile: a post of one reference repeated many times (a crafted one of 250 kB holds 50,000). The HTML parser
  // reads each distinct reference once, whatever other posts read before; a text decoded again asks it nothing.
  it.each<[string, string, number, string]>([
    ['one reference', '&amp;'.repeat(5000), 1, '&'.repeat(5000)],
    ['three among text', 'a&lt;b&gt;c&amp;'.repeat(2000), 3, 'a<b>c&'.repeat(2000)],
    ['numbers and names without ";"', '&#65&#x42;&copy '.repeat(2000), 3, 'AB© '.repeat(2000)],
  ])('asks the HTML parser once per distinct reference: %s', (_, content, distinct, shown) => {
    const parse = vi.spyOn(Element.prototype, 'innerHTML', 'set')
    expect(postText(content)).toBe(shown)
    expect(parse.mock.calls.length).toBeLessThanOrEqual(distinct)
    parse.mockClear()
    expect(postText(content)).toBe(shown)
    expect(parse).not.toHaveBeenCalled()
  })

  // Hostile: what decodes to markup is text and is not removed again.
  it.each([
    ['an element', '&lt;i&gt;kursiv&lt;/i&gt;', '<i>kursiv</i>'],
    ['a script', '&lt;script&gt;alert(1)&lt;/script&gt;', '<script>alert(1)</script>'],
    ['a picture that would load', '&#60;img src=x onerror=alert(1)&#62;', '<img src=x onerror=alert(1)>'],
    ['a closing textarea', '&lt;/textarea&gt;&lt;b&gt;x', '</textarea><b>x'],
    ['a line-break tag is no line break', 'a&lt;br&gt;b&#60;/p&#62;c', 'a<br>b</p>c'],
  ])('markup by reference stays text: %s', (_, content, shown) => {
    expect(postText(content)).toBe(shown)
  })
})

describe('dates', () => {
  const local = (...parts: [number, number, number, number, number]) => new Date(...parts).toISOString()

  it.each<[string, string | null, string]>([
    ['a date-time', local(2025, 2, 7, 14, 5), '7.3.2025'],
    ['two-digit day and month', local(2026, 11, 24, 0, 0), '24.12.2026'],
    ['missing', null, ''],
    ['empty', '', ''],
    ['not a date', 'gestern', ''],
  ])('thread list date: %s', (_, value, shown) => {
    expect(formatThreadDate(value)).toBe(shown)
  })

  it.each<[string, string | null, string]>([
    ['a date-time', local(2025, 2, 7, 14, 5), '7. März 2025 um 14:05'],
    ['hour and minute with two digits', local(2026, 0, 1, 9, 3), '1. Januar 2026 um 09:03'],
    ['midnight', local(2026, 11, 31, 0, 0), '31. Dezember 2026 um 00:00'],
    ['missing', null, ''],
    ['not a date', '2025-13-45T99:99', ''],
  ])('post date: %s', (_, value, shown) => {
    expect(formatPostDate(value)).toBe(shown)
  })
})

describe('role tag and name colour', () => {
  it.each<[string, Record<string, unknown>, string | null, string]>([
    ['no role', {}, null, '#c8a030'],
    ['an admin', { is_admin: true }, 'Admin', '#f87171'],
    ['a GM', { is_gm: true }, 'GM', '#c084fc'],
    ['a supporter: blue tag, gold name', { is_support: true }, 'Support', '#c8a030'],
    ['admin and GM: the first flag wins', { is_admin: true, is_gm: true }, 'Admin', '#f87171'],
    ['GM and supporter', { is_gm: true, is_support: true }, 'GM', '#c084fc'],
    ['a database 1 counts', { is_gm: 1 }, 'GM', '#c084fc'],
    ['other truthy values do not', { is_admin: 'yes', is_gm: 2 }, null, '#c8a030'],
  ])('%s', (_, user, label, color) => {
    const author = parseAuthor(user)
    expect(roleTagOf(author)?.label ?? null).toBe(label)
    expect(authorNameColor(author)).toBe(color)
  })

  it('draws each tag in its own colours', () => {
    expect(roleTagOf(parseAuthor({ is_support: true }))?.className).toContain('text-[#60a5fa]')
    expect(roleTagOf(parseAuthor({ is_admin: true }))?.className).toContain('border-[#991b1b]/40')
  })
})

describe('title pill colours', () => {
  it.each<[string, unknown, string]>([
    ['its own colour', '#3b82f6', '#3b82f6'],
    ['upper-case hex digits', '#AABBCC', '#AABBCC'],
    ['no colour: gold', undefined, '#c8a030'],
    ['an empty colour: gold', '', '#c8a030'],
    ['three digits are no colour', '#abc', '#c8a030'],
    ['without its "#"', '3b82f6', '#c8a030'],
    ['a colour name', 'red', '#c8a030'],
    ['eight digits', '#3b82f6ff', '#c8a030'],
    ['something that would break the style', '#000000;background:url(x)', '#c8a030'],
    ['not a text', 0x3b82f6, '#c8a030'],
  ])('%s', (_, color, shown) => {
    const title = parseAuthor({ active_title: { name: 'Held', color } }).active_title
    expect(title).not.toBeNull()
    expect(titlePillColors(title!)).toEqual({
      color: shown,
      borderColor: `${shown}40`,
      backgroundColor: `${shown}15`,
    })
  })
})
