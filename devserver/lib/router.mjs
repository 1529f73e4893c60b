// A small method + path router. A route's path is a string (exact match) or a RegExp (its groups are passed on).

export class Router {
  #routes = [];

  /**
   * @param {string|string[]} methods e.g. "GET" or ["GET", "HEAD"]
   * @param {string|RegExp} pattern
   * @param {(req, res, match: {url: URL, groups: string[]}) => unknown} handler
   */
  on(methods, pattern, handler) {
    this.#routes.push({ methods: [].concat(methods), pattern, handler });
    return this;
  }

  /** Runs the first matching route; false when none matched. */
  async handle(req, res, url) {
    let pathMatched = false;
    for (const route of this.#routes) {
      let groups = null;
      if (typeof route.pattern === "string") {
        if (route.pattern === url.pathname) groups = [];
      } else {
        const m = route.pattern.exec(url.pathname);
        if (m) groups = m.slice(1);
      }
      if (groups === null) continue;
      pathMatched = true;
      if (!route.methods.includes(req.method)) continue;
      await route.handler(req, res, { url, groups });
      return true;
    }
    if (pathMatched) {
      sendJson(res, 405, { error: "method not allowed" });
      return true;
    }
    return false;
  }
}

export function sendJson(res, status, value, headers = {}) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": body.length, ...headers });
  res.end(body);
}

/** Reads a request body as JSON; resolves with undefined for an empty body, rejects on bad JSON or > limit. */
export function readJson(req, limit = 1 << 20) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new Error("body too large"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      if (text.trim() === "") return resolve(undefined);
      try {
        resolve(JSON.parse(text));
      } catch (error) {
        reject(error);
      }
    });
    req.on("error", reject);
  });
}
