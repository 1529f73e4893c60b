// Remembers the most recent requests (method, path, selected headers) so that a test can check what the
// launcher asked for, e.g. the Range header of a resumed download.
const KEPT = 500;
const HEADERS = ["range", "origin", "authorization", "content-type", "user-agent", "if-range"];

export class RequestLog {
  #entries = [];

  record(req, url) {
    const headers = {};
    for (const name of HEADERS) if (req.headers[name] !== undefined) headers[name] = req.headers[name];
    this.#entries.push({ time: Date.now(), method: req.method, path: url.pathname, query: url.search, headers });
    if (this.#entries.length > KEPT) this.#entries.splice(0, this.#entries.length - KEPT);
  }

  list() {
    return this.#entries.slice();
  }

  clear() {
    this.#entries = [];
  }
}
