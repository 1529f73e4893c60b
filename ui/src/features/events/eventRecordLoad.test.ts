// Loads of the shared record answer in any order: the record of the load sent last that answered well is kept.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, installBackend, json, type BackendAnswer } from '../../api/testBackend'
import { loadEventRecord, type LoadOutcome } from './eventRecordLoad'
import { eventRecordFor } from './eventRecordStore'
import { freshToken, later, meReply } from './testing'

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

const EARLIER = json(meReply({ found: 3 }))
const LATER = json(meReply({ found: 7 }))

describe('loadEventRecord: two loads of one token', () => {
  // Each case: the answers of the load sent first and of the load sent second, which one answers first, then the
  // record kept and what each load reports.
  it.each<[string, BackendAnswer, BackendAnswer, 'first' | 'second', number, LoadOutcome, LoadOutcome]>([
    ['in order', EARLIER, LATER, 'first', 7, 'stored', 'stored'],
    ['the later one first: the earlier reply is dropped', EARLIER, LATER, 'second', 7, 'outdated', 'stored'],
    ['the later one fails first: the earlier reply still counts', EARLIER, fail('offline'), 'second', 3, 'stored', 'failed'],
    ['the later one is refused first: the earlier reply still counts', EARLIER, json({ ok: false }), 'second', 3, 'stored', 'refused'],
  ])('%s', async (_, firstAnswer, secondAnswer, answersFirst, found, firstOutcome, secondOutcome) => {
    const token = freshToken()
    const replies = [later(), later()]
    let sent = 0
    installBackend({ 'GET /siteevents/me': () => replies[sent++].answer })
    const first = loadEventRecord(token, 'me failed:')
    const second = loadEventRecord(token, 'me failed:')
    const order = answersFirst === 'first' ? [0, 1] : [1, 0]
    const answers = [firstAnswer, secondAnswer]
    const outcomes = [first, second]
    for (const index of order) {
      replies[index].give(answers[index])
      await outcomes[index]
    }
    expect(await Promise.all(outcomes)).toEqual([firstOutcome, secondOutcome])
    expect(eventRecordFor(token)?.stats.found_count).toBe(found)
  })

  it('keeps the loads of different tokens apart', async () => {
    const [one, two] = [freshToken(), freshToken()]
    const slow = later()
    installBackend({
      'GET /siteevents/me': (request) => (request.headers.authorization === `Bearer ${one}` ? slow.answer : LATER),
    })
    const first = loadEventRecord(one, 'me failed:')
    expect(await loadEventRecord(two, 'me failed:')).toBe('stored')
    slow.give(EARLIER)
    expect(await first).toBe('stored')
    expect(eventRecordFor(one)?.stats.found_count).toBe(3)
    expect(eventRecordFor(two)?.stats.found_count).toBe(7)
  })
})
