// Desktop notifications the launcher sent, as recorded by e2e/harness/notify_server.py.
import { readFile } from "node:fs/promises";
import { harness } from "./env.mjs";
import { waitFor } from "./wait.mjs";

/** Every recorded Notify call: {id, time, app_name, summary, body, actions, hints, expire_timeout, ...}. */
export async function readNotifications() {
  const text = await readFile(harness.notifications, "utf8").catch(() => "");
  return text.split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

/** Waits for a notification that satisfies `predicate` and returns it. */
export function waitForNotification(predicate, { timeout = 10_000 } = {}) {
  return waitFor(async () => (await readNotifications()).find(predicate), { timeout, message: "a notification" });
}
