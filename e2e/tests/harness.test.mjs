// The stand-ins the end-to-end tests rely on: the notification recorder and the devserver's file server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, it } from "node:test";
import { devserver } from "../lib/devserver.mjs";
import { readNotifications, setServerCapabilities, waitForNotification } from "../lib/notifications.mjs";

function gdbus(method, ...args) {
  return execFileSync("gdbus", [
    "call", "--session", "--dest", "org.freedesktop.Notifications",
    "--object-path", "/org/freedesktop/Notifications", "--method", `org.freedesktop.Notifications.${method}`, ...args,
  ]).toString().trim();
}

describe("notification recorder", () => {
  it("answers as a notification server and records each Notify as one JSON line", async () => {
    assert.match(gdbus("GetServerInformation"), /qh-e2e-notifications/);
    assert.match(gdbus("GetCapabilities"), /'body'/);
    const before = (await readNotifications()).length;
    const reply = gdbus("Notify", "probe-app", "0", "", "Neues Ticket", "Hallo ü", "[]",
      "{'urgency': <byte 1>, 'sound-name': <'message'>}", "5000");
    const id = Number(/uint32 (\d+)/.exec(reply)[1]);
    const note = await waitForNotification((n) => n.id === id);
    assert.equal(note.app_name, "probe-app");
    assert.equal(note.summary, "Neues Ticket");
    assert.equal(note.body, "Hallo ü");
    assert.deepEqual(note.hints, { urgency: 1, "sound-name": "message" });
    assert.equal(note.expire_timeout, 5000);
    assert.equal((await readNotifications()).length, before + 1);
    gdbus("CloseNotification", String(id));
  });

  it("announces the capabilities a test chooses, and its own again when the test takes them back", async () => {
    const standard = gdbus("GetCapabilities");
    try {
      await setServerCapabilities(["body", "body-markup"]);
      assert.equal(gdbus("GetCapabilities"), "(['body', 'body-markup'],)");
      await setServerCapabilities([]);
      assert.equal(gdbus("GetCapabilities"), "(@as [],)");
    } finally {
      await setServerCapabilities(null);
    }
    assert.equal(gdbus("GetCapabilities"), standard);
    assert.doesNotMatch(standard, /body-markup/);
  });
});

describe("devserver", () => {
  it("serves the run's files folder under /files/ with ranges", async () => {
    await mkdir(path.join(devserver.filesDir, "probe"), { recursive: true });
    await writeFile(path.join(devserver.filesDir, "probe", "part.bin"), "0123456789");
    const res = await fetch(`${devserver.origin}/files/probe/part.bin`, { headers: { range: "bytes=4-" } });
    assert.equal(res.status, 206);
    assert.equal(await res.text(), "456789");
    assert.equal((await fetch(`${devserver.origin}/health`)).status, 200);
    const log = await devserver.requests();
    assert.ok(log.some((entry) => entry.path === "/files/probe/part.bin" && entry.headers.range === "bytes=4-"));
  });
});
