// Desktop notifications the launcher sent, as recorded by e2e/harness/notify_server.py.
import { readFile, rename, rm, writeFile } from "node:fs/promises";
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

/**
 * Chooses what the recorder answers to GetCapabilities from now on, e.g. ["body", "body-markup"]; `null` returns
 * to its default, a server that shows the body as plain text.
 */
export async function setServerCapabilities(capabilities) {
  const file = harness.notifyCapabilities;
  if (capabilities === null) return rm(file, { force: true });
  // Written aside and renamed, so that the recorder never reads half a list.
  await writeFile(`${file}.new`, JSON.stringify(capabilities));
  await rename(`${file}.new`, file);
}
