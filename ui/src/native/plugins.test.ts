// The wire form of every plugin wrapper: command names and argument shapes that native code expects.
import { describe, expect, it } from 'vitest'
import { installFakeInternals } from '../test/fakeInternals'
import * as credentials from './credentials'
import * as dialog from './dialog'
import * as notification from './notification'
import * as opener from './opener'
import * as processControl from './process'
import * as shell from './shell'
import { Store } from './store'
import * as updater from './updater'
import * as appWindow from './window'

describe('plugin commands', () => {
  it.each<[string, () => Promise<unknown>, string, unknown, unknown, unknown]>([
    ['window minimize', () => appWindow.minimize(), 'plugin:window|minimize', { label: 'main' }, null, undefined],
    ['window close', () => appWindow.close(), 'plugin:window|close', { label: 'main' }, null, undefined],
    ['window drag', () => appWindow.startDragging(), 'plugin:window|start_dragging', { label: 'main' }, null, undefined],
    [
      'window maximize toggle',
      () => appWindow.toggleMaximize(),
      'plugin:window|internal_toggle_maximize',
      { label: 'main' },
      null,
      undefined,
    ],
    [
      'program picker',
      () => dialog.open({ filters: [{ name: 'Wow', extensions: ['exe'] }], title: 'Wow.exe wählen' }),
      'plugin:dialog|open',
      { options: { multiple: false, directory: false, filters: [{ name: 'Wow', extensions: ['exe'] }], title: 'Wow.exe wählen' } },
      '/games/mop/Wow.exe',
      '/games/mop/Wow.exe',
    ],
    [
      'folder picker, cancelled',
      () => dialog.open({ directory: true }),
      'plugin:dialog|open',
      { options: { multiple: false, directory: true, filters: [] } },
      null,
      null,
    ],
    ['open url', () => opener.openUrl('https://quintara.example/news/3'), 'plugin:opener|open_url', { url: 'https://quintara.example/news/3' }, null, undefined],
    ['reveal', () => opener.revealItemInDir('/games/mop'), 'plugin:opener|reveal_item_in_dir', { path: '/games/mop' }, null, undefined],
    ['shell open', () => shell.open('https://vote.example/'), 'plugin:shell|open', { path: 'https://vote.example/' }, null, undefined],
    ['exit', () => processControl.exit(3), 'plugin:process|exit', { code: 3 }, null, undefined],
    ['exit default', () => processControl.exit(), 'plugin:process|exit', { code: 0 }, null, undefined],
    ['restart', () => processControl.restart(), 'plugin:process|restart', {}, null, undefined],
    ['permission request', () => notification.requestPermission(), 'plugin:notification|request_permission', {}, 'granted', 'granted'],
    [
      'notify',
      () => notification.sendNotification({ title: 'Neues Support-Ticket', body: 'Hilfe' }),
      'plugin:notification|notify',
      { options: { title: 'Neues Support-Ticket', body: 'Hilfe' } },
      null,
      undefined,
    ],
    ['token read', () => credentials.getToken(), 'plugin:credentials|get', {}, 'abc', 'abc'],
    ['token read, none', () => credentials.getToken(), 'plugin:credentials|get', {}, null, null],
    ['token store', () => credentials.setToken('abc'), 'plugin:credentials|set', { token: 'abc' }, null, undefined],
    ['token delete', () => credentials.deleteToken(), 'plugin:credentials|delete', {}, null, undefined],
  ])('%s', async (_, call, cmd, payload, answer, expected) => {
    const fake = installFakeInternals({ [cmd]: answer })
    const result = await call()
    expect(fake.calls).toEqual([{ cmd, payload }])
    if (expected !== undefined) expect(result).toEqual(expected)
  })
})

describe('notification permission', () => {
  it.each([
    [true, true],
    [false, false],
    [null, false],
  ])('asks the service while the page has not decided (answer %s)', async (answer, granted) => {
    const fake = installFakeInternals({ 'plugin:notification|is_permission_granted': answer })
    await expect(notification.isPermissionGranted()).resolves.toBe(granted)
    expect(fake.callsTo('plugin:notification|is_permission_granted')).toHaveLength(1)
  })
})

describe('window drag area', () => {
  function press(detail: number, onChild = false, button = 0) {
    const area = document.createElement('div')
    const child = document.createElement('button')
    area.appendChild(child)
    const target = onChild ? child : area
    appWindow.onDragRegionMouseDown({ button, detail, target, currentTarget: area } as unknown as MouseEvent)
  }

  it.each([
    ['a press on the bar drags', [1, false, 0] as const, ['plugin:window|start_dragging']],
    ['a double press toggles maximize', [2, false, 0] as const, ['plugin:window|internal_toggle_maximize']],
    ['a press on a child does nothing', [1, true, 0] as const, []],
    ['a right press does nothing', [1, false, 2] as const, []],
  ])('%s', async (_, [detail, onChild, button], commands) => {
    const fake = installFakeInternals({
      'plugin:window|start_dragging': null,
      'plugin:window|internal_toggle_maximize': null,
    })
    press(detail, onChild, button)
    await Promise.resolve()
    expect(fake.calls.map((c) => c.cmd)).toEqual(commands)
  })
})

describe('Store', () => {
  it('loads with automatic saving and addresses every call by its resource id', async () => {
    const values = new Map<string, unknown>([['mop_path', 'C:/MoP/Wow.exe']])
    const fake = installFakeInternals({
      'plugin:store|load': 7,
      'plugin:store|get': ({ key }: { key: string }) => [values.get(key) ?? null, values.has(key)],
      'plugin:store|set': ({ key, value }: { key: string; value: unknown }) => void values.set(key, value),
      'plugin:store|delete': ({ key }: { key: string }) => values.delete(key),
      'plugin:store|save': null,
    })
    const store = await Store.load('settings.json')
    expect(store.rid).toBe(7)
    await expect(store.get<string>('mop_path')).resolves.toBe('C:/MoP/Wow.exe')
    await expect(store.get('legion_path')).resolves.toBeUndefined()
    await store.set('legion_path', 'D:/Legion/Wow.exe')
    await expect(store.delete('mop_path')).resolves.toBe(true)
    await store.save()

    expect(fake.calls).toEqual([
      { cmd: 'plugin:store|load', payload: { path: 'settings.json', options: { autoSave: true } } },
      { cmd: 'plugin:store|get', payload: { rid: 7, key: 'mop_path' } },
      { cmd: 'plugin:store|get', payload: { rid: 7, key: 'legion_path' } },
      { cmd: 'plugin:store|set', payload: { rid: 7, key: 'legion_path', value: 'D:/Legion/Wow.exe' } },
      { cmd: 'plugin:store|delete', payload: { rid: 7, key: 'mop_path' } },
      { cmd: 'plugin:store|save', payload: { rid: 7 } },
    ])
  })

  it('keeps a stored null apart from an absent key', async () => {
    installFakeInternals({ 'plugin:store|load': 1, 'plugin:store|get': [null, true] })
    const store = await Store.load('download_state.json')
    await expect(store.get('active_download')).resolves.toBeNull()
  })

  it('can load without automatic saving', async () => {
    const fake = installFakeInternals({ 'plugin:store|load': 2 })
    await Store.load('support_notify_anon.json', { autoSave: false })
    expect(fake.callsTo('plugin:store|load')).toEqual([
      { path: 'support_notify_anon.json', options: { autoSave: false } },
    ])
  })
})

describe('updater', () => {
  it('resolves with null when there is no newer release', async () => {
    installFakeInternals({ 'plugin:updater|check': null })
    await expect(updater.check()).resolves.toBeNull()
  })

  it('reports download progress through a page callback and drops it afterwards', async () => {
    let callbackId = -1
    const fake = installFakeInternals({
      'plugin:updater|check': { rid: 4, available: true, currentVersion: '1.0.3', version: '1.0.4' },
      'plugin:updater|download_and_install': ({ onEvent }: { onEvent: number }) => {
        callbackId = onEvent
        fake.runCallback(onEvent, { event: 'Started', data: { contentLength: 10 } })
        fake.runCallback(onEvent, { event: 'Progress', data: { chunkLength: 10 } })
        fake.runCallback(onEvent, { event: 'Finished' })
        return null
      },
    })
    const update = await updater.check()
    expect(update?.version).toBe('1.0.4')
    const events: string[] = []
    await update?.downloadAndInstall((e) => events.push(e.event))
    expect(events).toEqual(['Started', 'Progress', 'Finished'])
    expect(fake.callsTo('plugin:updater|download_and_install')).toEqual([{ rid: 4, onEvent: callbackId }])
    expect(fake.hasCallback(callbackId)).toBe(false)
  })
})
