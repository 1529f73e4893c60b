// Counts the requests the devserver received, per endpoint, from its request log. The log keeps only its most
// recent entries, so it is read often (every sample) and each read takes only the entries after the last one seen.
import { devserver } from "../../e2e/lib/devserver.mjs";

/** "GET /api/shoutbox?limit=50"; path segments that are plain numbers read "<id>", so one endpoint is one key. */
export function endpointOf(entry) {
  const path = entry.path.replace(/\/\d+(?=\/|$)/g, "/<id>");
  return `${entry.method} ${path}${entry.query ?? ""}`;
}

function countInto(counts, entries) {
  for (const entry of entries) {
    const key = endpointOf(entry);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
}

const matches = (key, prefix) => key === prefix || key.startsWith(prefix + "?");

export class RequestCounter {
  /** Entries up to and including this time (ms) have been counted... */
  #time = -Infinity;
  /** ...of which this many carry exactly that time (several requests may share one millisecond). */
  #atTime = 0;
  #counts = new Map();
  /** When each counted request arrived (ms since the epoch), per endpoint. */
  #times = new Map();
  /** True when the log dropped entries between two reads (more requests in one sample than it keeps). */
  overflowed = false;

  /** Skips what the log holds now; answers those requests counted per endpoint (what came before the run). */
  async start() {
    const before = new Map();
    countInto(before, this.#fresh(await devserver.requests()));
    return Object.fromEntries([...before].sort());
  }

  /** Counts the requests that arrived since the last read. */
  async read() {
    const fresh = this.#fresh(await devserver.requests());
    countInto(this.#counts, fresh);
    for (const entry of fresh) {
      const key = endpointOf(entry);
      if (!this.#times.has(key)) this.#times.set(key, []);
      this.#times.get(key).push(entry.time);
    }
  }

  /** The counts so far, per endpoint, sorted by endpoint. */
  counts() {
    return Object.fromEntries([...this.#counts].sort());
  }

  /** Total over the endpoints whose key starts with `prefix` (e.g. "GET /api/shoutbox"). */
  countOf(prefix) {
    let sum = 0;
    for (const [key, count] of this.#counts) if (matches(key, prefix)) sum += count;
    return sum;
  }

  /** When the requests to the endpoints whose key starts with `prefix` arrived, oldest first. */
  timesOf(prefix) {
    const times = [];
    for (const [key, list] of this.#times) if (matches(key, prefix)) times.push(...list);
    return times.sort((a, b) => a - b);
  }

  #fresh(entries) {
    if (entries.length === 0) return [];
    if (this.#time !== -Infinity && entries[0].time > this.#time) this.overflowed = true;
    const fresh = [];
    let sameTime = 0;
    for (const entry of entries) {
      if (entry.time > this.#time) fresh.push(entry);
      else if (entry.time === this.#time && ++sameTime > this.#atTime) fresh.push(entry);
    }
    const last = entries.at(-1).time;
    this.#atTime = entries.filter((entry) => entry.time === last).length;
    this.#time = last;
    return fresh;
  }
}
