import { describe, expect, it } from 'vitest'
import { folderOfExecutable, holdsClientOf } from './clients'

describe('folderOfExecutable', () => {
  it.each([
    ['/games/mop/Wow.exe', '/games/mop'],
    ['/Wow.exe', '/'],
    ['D:\\Spiele\\MoP\\Wow.exe', 'D:\\Spiele\\MoP'],
    ['/games/./mop//Wow.exe', '/games/mop'],
    ['/games/legion/../mop/Wow.exe', '/games/mop'],
    ['Wow.exe', ''],
  ])('%s lies in %s', (path, folder) => {
    expect(folderOfExecutable(path)).toBe(folder)
  })
})

describe('holdsClientOf', () => {
  it.each<[string, string, string, boolean]>([
    ['the folder of the executable', '/games/mop', '/games/mop/Wow.exe', true],
    ['that folder with a slash at its end', '/games/mop/', '/games/mop/Wow.exe', true],
    ['that folder written with "." and ".."', '/games/legion/../mop/.', '/games/mop/Wow.exe', true],
    ['a folder with backslashes', 'D:\\Spiele\\MoP\\', 'D:\\Spiele\\MoP\\Wow.exe', true],
    ['the folder a stored path names itself', '/games/mop', '/games/mop/', true],
    ['a folder whose name starts the same', '/games/mop-neu', '/games/mop/Wow.exe', false],
    ['a folder inside the client', '/games/mop/Data', '/games/mop/Wow.exe', false],
    ['the folder above the client', '/games', '/games/mop/Wow.exe', false],
    ['another case of the name', '/games/MoP', '/games/mop/Wow.exe', false],
    ['no stored path', '/games/mop', '', false],
  ])('%s: %s for %s is %s', (_name, folder, stored, holds) => {
    expect(holdsClientOf(folder, stored)).toBe(holds)
  })
})
