// Routes for tests: scenario selection and the request log. They start with "/__" and are never logged.
import { readJson, sendJson } from "./router.mjs";

export function registerControl(router, { scenarios, requests }) {
  router.on("GET", "/__scenario", (req, res) => {
    sendJson(res, 200, { name: scenarios.current, available: scenarios.list() });
  });

  router.on("POST", "/__scenario", async (req, res) => {
    let body;
    try {
      body = await readJson(req);
    } catch {
      return sendJson(res, 400, { error: "body must be JSON: {\"name\": \"...\"}" });
    }
    const name = body && typeof body.name === "string" ? body.name : null;
    if (name === null) return sendJson(res, 400, { error: "body must be JSON: {\"name\": \"...\"}" });
    if (!scenarios.select(name)) return sendJson(res, 400, { error: `unknown scenario ${name}` });
    sendJson(res, 200, { name });
  });

  router.on("GET", "/__requests", (req, res) => sendJson(res, 200, requests.list()));
  router.on("DELETE", "/__requests", (req, res) => {
    requests.clear();
    sendJson(res, 200, {});
  });
}
