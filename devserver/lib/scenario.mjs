// Named scenarios: a test selects one with POST /__scenario {"name": "..."}; every concern asks
// `scenarios.active(flag)` for the behaviour it scripts. "default" is the well-behaved server.
//
// To add a scenario: put its name and what it switches on into SCENARIOS below (or call `define` from the
// module that implements it), and check the flag where the behaviour lives.

/** @type {Record<string, {description: string, flags: string[]}>} */
const SCENARIOS = {
  default: { description: "every part behaves", flags: [] },
  "files-ignore-range": {
    description: "the file server ignores Range and always answers 200 with the whole file",
    flags: ["files.ignoreRange"],
  },
  "files-broken-body": {
    description: "the file server announces the full length but closes the connection halfway through the body",
    flags: ["files.brokenBody"],
  },
};

export class ScenarioStore {
  #definitions = new Map(Object.entries(SCENARIOS));
  #current = "default";
  #baseFlags;

  /** @param {string[]} baseFlags flags that stay on whatever scenario is selected (QH_DEVSERVER_FLAGS) */
  constructor(baseFlags = []) {
    this.#baseFlags = baseFlags;
  }

  define(name, description, flags = []) {
    this.#definitions.set(name, { description, flags });
  }

  get current() {
    return this.#current;
  }

  /** Selects a scenario; false when the name is unknown (the current one stays). */
  select(name) {
    if (!this.#definitions.has(name)) return false;
    this.#current = name;
    return true;
  }

  /** True when the current scenario or the server's base flags switch on `flag`. */
  active(flag) {
    return this.#baseFlags.includes(flag) || this.#definitions.get(this.#current).flags.includes(flag);
  }

  list() {
    return [...this.#definitions].map(([name, { description }]) => ({ name, description }));
  }
}
