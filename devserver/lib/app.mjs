// Assembles the devserver from its parts. Each concern lives in its own module and registers its routes here.
import http from "node:http";
import { Router, sendJson } from "./router.mjs";
import { ScenarioStore } from "./scenario.mjs";
import { RequestLog } from "./request_log.mjs";
import { registerHealth } from "./health.mjs";
import { registerFiles } from "./files.mjs";
import { registerControl } from "./control.mjs";
import { registerBackend } from "./backend/index.mjs";
import { registerReleases } from "./releases.mjs";

/**
 * Creates the HTTP server (not yet listening).
 * @param {{filesDir: string, baseFlags?: string[]}} options  baseFlags: scenario flags that are always on
 */
export function createDevServer({ filesDir, baseFlags = [] }) {
  const scenarios = new ScenarioStore(baseFlags);
  const requests = new RequestLog();
  const router = new Router();
  const context = { scenarios, requests, filesDir };

  registerControl(router, context);
  registerHealth(router, context);
  registerFiles(router, context);
  registerBackend(router, context);
  registerReleases(router, context);

  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://devserver.invalid");
    if (!url.pathname.startsWith("/__")) requests.record(req, url);
    try {
      const handled = await router.handle(req, res, url);
      if (!handled) sendJson(res, 404, { error: "not found" });
    } catch (error) {
      console.error(`devserver: ${req.method} ${url.pathname}: ${error.stack || error}`);
      if (!res.headersSent) sendJson(res, 500, { error: "internal error" });
      else res.destroy();
    }
  });
  server.devContext = context;
  return server;
}
