import { sendJson } from "./router.mjs";

export function registerHealth(router, { scenarios }) {
  router.on(["GET", "HEAD"], "/health", (req, res) => {
    sendJson(res, 200, { status: "ok", scenario: scenarios.current });
  });
}
