export { chooseScreen } from './screen'
export type { AuthView, Screen } from './screen'
