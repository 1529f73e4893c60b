// Shared set-up of the backend tests: a devserver on a free loopback port for the test file, and a request
// function that never throws (a failure is a status of its own).
import http from "node:http";
import { after, before } from "node:test";
import { createDevServer } from "../lib/app.mjs";

/**
 * Starts a devserver before the file's tests and stops it after them. Returns `request(method, path, {body,
 * token, timeout})`, resolving with status, headers and the body parsed as JSON (undefined when it is not JSON),
 * the controls `scenario(name)` and `tokenFor(user)`, and `origin()`, the server's address.
 */
export function useBackendServer(options = {}) {
  let server;
  let base;
  before(async () => {
    server = createDevServer({ filesDir: "/nonexistent", ...options });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${server.address().port}`;
  });
  after(async () => {
    server.closeAllConnections?.();
    await new Promise((resolve) => server.close(resolve));
  });

  function request(method, path, { body, token, timeout = 2000 } = {}) {
    return new Promise((resolve) => {
      const headers = { accept: "application/json" };
      if (token) headers.authorization = `Bearer ${token}`;
      if (body !== undefined) headers["content-type"] = "application/json";
      const req = http.request(`${base}${path}`, { method, headers }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          let json;
          try {
            json = JSON.parse(Buffer.concat(chunks).toString("utf8"));
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, json });
        });
      });
      req.setTimeout(timeout, () => {
        req.destroy();
        resolve({ status: "no answer" });
      });
      req.on("error", (error) => resolve({ status: "error", error: error.code ?? error.message }));
      if (body !== undefined) req.write(typeof body === "string" ? body : JSON.stringify(body));
      req.end();
    });
  }

  const scenario = (name) => request("POST", "/__scenario", { body: { name } });
  const tokenFor = async (user) => (await request("POST", "/__backend/token", { body: { user } })).json.token;
  return { request, scenario, tokenFor, origin: () => base };
}
