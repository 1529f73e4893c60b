import { describe, expect, it } from 'vitest'
import { classNameOf, CLASS_NAMES } from './classNames'
import { banHoursOf, signedChangeOf, wholeNumberOf } from './numbers'
import { GM_REALM_LABELS, realmLabelOf } from './realms'
import { localSeconds } from './testing'
import { formatBanTime, formatPremiumEnd } from './timeText'

describe('time texts', () => {
  it.each<[string, number | null | undefined, string]>([
    ['a ban time in local time with seconds', localSeconds(2023, 11, 14, 22, 13, 20), '14.11.2023, 22:13:20'],
    ['single digits with a leading zero', localSeconds(2024, 3, 4, 5, 6, 7), '04.03.2024, 05:06:07'],
    ['0', 0, '—'],
    ['missing', null, '—'],
    ['undefined', undefined, '—'],
    ['not a finite number', Number.NaN, '—'],
  ])('ban: %s', (_, seconds, expected) => {
    expect(formatBanTime(seconds)).toBe(expected)
  })

  it.each<[string, string | null | undefined, string]>([
    ['a date-time text', new Date(2027, 1, 14, 8, 30, 0).toISOString(), '14.02.2027, 08:30:00'],
    ['empty', '', '—'],
    ['blanks', '  ', '—'],
    ['missing', null, '—'],
    ['not a date', 'bald', '—'],
  ])('premium end: %s', (_, value, expected) => {
    expect(formatPremiumEnd(value)).toBe(expected)
  })
})

describe('class and realm names', () => {
  it('names all twelve classes', () => {
    expect(Object.keys(CLASS_NAMES).map(Number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])
    expect([classNameOf(1), classNameOf(10), classNameOf(12)]).toEqual(['Krieger', 'Mönch', 'Dämonenjäger'])
  })

  it.each<[number | null]>([[0], [13], [-1], [null], [1.5]])('class %s shows "—"', (id) => {
    expect(classNameOf(id)).toBe('—')
  })

  it.each<[string, string]>([
    ['nebelgrund', 'Nebelgrund'],
    ['wolkenbruecke', 'Wolkenbrücke'],
    ['legion', 'Veltharion'],
    ['anderswo', 'anderswo'],
    ['toString', 'toString'],
  ])('realm %s is shown as %s', (key, label) => {
    expect(realmLabelOf(key)).toBe(label)
  })

  it('has a label for each realm of the character lists', () => {
    expect(Object.keys(GM_REALM_LABELS)).toEqual(['nebelgrund', 'wolkenbruecke', 'legion'])
  })
})

describe('numbers typed into the account forms', () => {
  it.each<[string, number | null]>([
    ['24', 24],
    [' 7 ', 7],
    ['-3', -3],
    ['+5', 5],
    ['1e3', 1000],
    ['-0', 0],
    ['1.5', null],
    ['', null],
    ['abc', null],
    ['0x10', null],
    ['1e400', null],
    ['9007199254740993', null],
  ])('%j as a whole number is %s', (text, expected) => {
    expect(wholeNumberOf(text)).toBe(expected)
  })

  // undefined: the form refuses to send it.
  it.each<[string, string, boolean, number | null | undefined]>([
    ['empty: a permanent ban', '', false, null],
    ['blanks only', '  ', false, null],
    ['0: a permanent ban', '0', false, null],
    ['a whole number of hours', '24', false, 24],
    ['a negative number', '-3', false, undefined],
    ['a fraction', '1.5', false, undefined],
    ['input that is no number, reported as empty', '', true, undefined],
  ])('ban hours: %s', (_, text, bad, expected) => {
    expect(banHoursOf({ text, bad })).toBe(expected)
  })

  it.each<[string, string, boolean, number | undefined]>([
    ['a positive change', '250', false, 250],
    ['a negative change', '-250', false, -250],
    ['empty', '', false, undefined],
    ['a fraction', '2.5', false, undefined],
    ['input that is no number', '', true, undefined],
  ])('signed change: %s', (_, text, bad, expected) => {
    expect(signedChangeOf({ text, bad })).toBe(expected)
  })
})
