// The devserver as the tests see it: its origin, the folder it serves under /files/, scenarios and the
// request log.
import { harness } from "./env.mjs";

async function call(method, route, body) {
  const res = await fetch(harness.devserver + route, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`devserver ${method} ${route}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

export const devserver = {
  /** e.g. "http://127.0.0.1:18080" */
  get origin() { return harness.devserver; },
  /** The folder served under /files/. */
  get filesDir() { return harness.filesDir; },
  /** Selects a named scenario (see devserver/lib/scenario.mjs); "default" is the well-behaved server. */
  selectScenario: (name) => call("POST", "/__scenario", { name }),
  /** The requests the devserver received (method, path, query, selected headers), oldest first. */
  requests: () => call("GET", "/__requests"),
  clearRequests: () => call("DELETE", "/__requests"),
  /** Back to the backend's sample data; every token is forgotten. */
  resetBackend: () => call("POST", "/__backend/reset", {}),
  /** A valid sign-in token for the sample user named `user` ("demo", "gamemaster", "admin", "helfer"). */
  tokenFor: async (user) => (await call("POST", "/__backend/token", { user })).token,
  /** Adds a shoutbox message from the sample user `user` at once, without its wait; resolves with {message}. */
  shout: (user, content) => call("POST", "/__backend/shout", { user, content }),
  /** Calls the backend's API as `token` would: {status, body}. */
  api: async (method, route, { token, body } = {}) => {
    const headers = { accept: "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers["content-type"] = "application/json";
    const res = await fetch(`${harness.devserver}/api${route}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    let parsed = null;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      parsed = text;
    }
    return { status: res.status, body: parsed };
  },
};
