// The UI's test configuration for the benchmarks of this folder: the UI folder stays the root, this folder is
// admitted, and the packages these files name are found in the UI's node_modules.
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Plugin } from 'vite'
import ui from '../../ui/vite.config'

const here = path.dirname(fileURLToPath(import.meta.url))
const uiRoot = path.resolve(here, '../../ui')

const packagesFromUi: Plugin = {
  name: 'bench-packages-from-ui',
  enforce: 'pre',
  resolveId(source, importer, options) {
    if (importer === undefined || !importer.startsWith(here) || /^[./\0]/.test(source)) return null
    return this.resolve(source, path.join(uiRoot, 'index.html'), { ...options, skipSelf: true })
  },
}

export default {
  ...ui,
  root: uiRoot,
  plugins: [...(ui.plugins ?? []), packagesFromUi],
  server: { ...ui.server, fs: { allow: [path.resolve(here, '../..')] } },
  test: { ...ui.test, benchmark: { include: [path.join(here, '*.bench.tsx')] } },
}
