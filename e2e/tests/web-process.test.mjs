// The window when its web content process ends (killed here, as the out-of-memory killer would): the launcher
// loads its start page again, the new page reads the stored sign-in as at a start, its bridge and event
// listeners work, nothing meant for the dead page reaches the new one, and a download that was running goes on.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { useApp } from "../lib/app.mjs";
import { makeClientFixture } from "../lib/clientFixture.mjs";
import { devserver } from "../lib/devserver.mjs";
import { collectProgress, listenToProgress, PROGRESS_EVENT, startDownloadInPage, takeProgress } from "../lib/downloadProgress.mjs";
import { harness } from "../lib/env.mjs";
import { screenshotScreen, visibleWindows } from "../lib/picker.mjs";
import { Screen } from "../lib/screen.mjs";
import { signInAs } from "../lib/signin.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

const run = promisify(execFile);

const MiB = 1024 * 1024;

/** The WebKitWebProcess children of process `pid` (their names are cut to 15 characters in /proc). */
async function webProcesses(pid) {
  const found = [];
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, "utf8").catch(() => null);
    const match = stat && /^(\d+) \((.*)\) (\S) (\d+)/.exec(stat);
    if (match && Number(match[4]) === pid && match[3] !== "Z" && match[2].startsWith("WebKitWebProces")) found.push(Number(match[1]));
  }
  return found;
}

/** Kills the launcher's one web process and answers its id. */
async function killWebProcess(app) {
  const processes = await webProcesses(app.pid);
  assert.equal(processes.length, 1, `one web process under the launcher (${processes})`);
  process.kill(processes[0], "SIGKILL");
  return processes[0];
}

/**
 * Waits until the page answers again as a new document: a web process other than `killed` runs and the page has
 * mounted with its bridge. WebDriver ends the session of the dead page; the test goes on in a new one.
 */
async function waitForNewPage(app, killed, timeout = 30_000) {
  await app.reattach();
  await waitFor(
    async () => {
      const processes = await webProcesses(app.pid);
      if (processes.length !== 1 || processes[0] === killed) return false;
      return app
        .exec(
          "const root = document.getElementById('root');" +
            "return document.readyState === 'complete' && !!window.__QH_INTERNALS__ && !!root && root.childElementCount > 0 && !('__qhMark' in window);",
        )
        .catch(() => false);
    },
    { timeout, interval: 100, message: "the start page loaded again in a new web process" },
  );
}

/** What the launcher wrote to standard error in this run (the harness collects it with WebKitWebDriver's log). */
function launcherLog() {
  return readFile(path.join(harness.runDir, "webdriver.log"), "utf8");
}

class PortalScreen extends Screen {
  /** The signed-in portal: its main view and the user bar's sign-out. */
  async assertSignedIn() {
    await waitFor(() => this.app.exec("return !!document.querySelector('main[data-view]')"), { message: "the signed-in view" });
    // The account menu names the user once the profile has come.
    await waitFor(() => this.app.exec("return document.body.textContent.includes('demo')"), {
      message: "the user's name in the account menu",
    });
  }
}

describe("the window after its web process ended", () => {
  const app = useApp({
    setup: async () => {
      await devserver.selectScenario("default");
      await signInAs("demo");
    },
  });
  const screen = new PortalScreen(app);
  let client;

  before(async () => {
    // Large enough that the download runs well past the page's reload at the slow file server's rate.
    client = await makeClientFixture({ volumeBytes: 4 * MiB, dataFiles: { "Data/common 1.MPQ": 16 * MiB, "Data/base.MPQ": 8 * MiB } });
    await screen.assertSignedIn();
  });

  after(() => devserver.selectScenario("default"));

  it("loads the start page again, signed in, with a working bridge, while the running download lands its files", async (t) => {
    const installPath = path.join(await makeTempDir("install"), "MoP");
    await devserver.selectScenario("files-slow");
    // The old page marks itself, listens to the progress and starts the download.
    await app.exec("window.__qhMark = true");
    const oldListener = await listenToProgress(app);
    await startDownloadInPage(app, client.manifestUrl, installPath);
    await collectProgress(app, (events) => events.some((e) => e.payload.overallBytesDownloaded > 0), {
      message: "the download to start",
    });

    const killedAt = Date.now();
    const killed = await killWebProcess(app);
    await waitForNewPage(app, killed);
    await screen.assertSignedIn();
    t.diagnostic(`the signed-in page answered ${Date.now() - killedAt} ms after the kill`);
    await screen.shot("after-web-process-killed");

    // The bridge of the new page: a command and an event listener of its own, which gets the running download's
    // progress; the dead page's listener is gone (its events would carry its id). The download ends unseen by
    // the test's own wait for it, so the files landing is what the wait looks for.
    assert.equal(typeof (await app.invoke("greet", { name: "wieder da" })), "string");
    const newListener = await listenToProgress(app);
    assert.notEqual(newListener, oldListener);
    const events = [];
    await waitFor(
      async () => {
        events.push(...(await takeProgress(app)));
        return client.assertInstalled(installPath).then(() => true, () => false);
      },
      { timeout: 180_000, interval: 200, message: "the running download to land its files" },
    );
    events.push(...(await takeProgress(app)));
    t.diagnostic(`the new page got ${events.length} progress events`);
    assert.ok(events.some((e) => e.payload.phase === "downloading"), "the new page sees the download's progress");
    assert.deepEqual([...new Set(events.map((e) => e.id))], [newListener], "events go to the new page's listener only");
    assert.deepEqual(events.map((e) => e.payload.phase).slice(-2), ["extracting", "done"]);

    const log = await launcherLog();
    assert.match(log, /Web process of window `main` crashed; loading the start page again/);
    t.diagnostic(`recovered from killing web process ${killed}`);
  });

  it("hands no answer or callback meant for the dead page to the new one, whose ids start over", async () => {
    const installPath = path.join(await makeTempDir("install"), "MoP");
    await devserver.selectScenario("files-slow");
    await takeProgress(app);
    // The old page records the id of its download_client call (as sent) and the callback id of a listener.
    const old = await app.execAsync(
      `const [name, manifestUrl, installPath, done] = arguments;
       window.__qhMark = true;
       const internals = window.__QH_INTERNALS__;
       const channel = window.webkit.messageHandlers.qh;
       const post = channel.postMessage.bind(channel);
       let sentId = null;
       channel.postMessage = (text) => { const m = JSON.parse(text); if (m.cmd === "download_client") sentId = m.id; post(text); };
       // Far past what the new page's own start uses, so that the new page can reach the same ids on purpose.
       for (let i = 0; i < 5000; i++) internals.transformCallback(() => {});
       const handler = internals.transformCallback(() => {});
       internals.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler }).then((listener) => {
         internals.invoke("download_client", { manifestUrl, installPath }).catch(() => {});
         done({ handler, listener, callId: sentId });
       }, (error) => done({ error: String(error) }));`,
      PROGRESS_EVENT,
      client.manifestUrl,
      installPath,
    );
    assert.equal(old.error, undefined);
    assert.equal(typeof old.callId, "number", "the page's message carried its call id");
    await collectProgress(app, (events) => events.some((e) => e.payload.overallBytesDownloaded > 0), {
      message: "the download to start",
    });

    const killed = await killWebProcess(app);
    await waitForNewPage(app, killed);
    await screen.assertSignedIn();

    // The new page takes the old listener's callback id for a recorder that listens to nothing, and keeps a call
    // pending under the old download_client's id (a fetch of a slowly served file) while that download is
    // cancelled: neither the old call's answer nor the old listener's events may reach them.
    const slowFile = path.join(devserver.filesDir, "web-process", "slow.bin");
    await mkdir(path.dirname(slowFile), { recursive: true });
    await writeFile(slowFile, Buffer.alloc(4 * MiB, 7));
    const outcome = await app.execAsync(
      `const [oldHandler, oldCallId, url, done] = arguments;
       const internals = window.__QH_INTERNALS__;
       const stray = [];
       let id = 0;
       while (id < oldHandler) id = internals.transformCallback((event) => stray.push(JSON.stringify(event)));
       if (id !== oldHandler) return done({ error: "the new page's callback ids passed " + oldHandler });
       // The next call id, read from a message as sent; the ids up to the old call's are then used up by calls
       // that fail in the page before anything is sent (a payload JSON cannot hold).
       const channel = window.webkit.messageHandlers.qh;
       const post = channel.postMessage.bind(channel);
       let probeId = null;
       channel.postMessage = (text) => { probeId = JSON.parse(text).id; post(text); };
       internals.invoke("greet", { name: "probe" });
       channel.postMessage = post;
       if (probeId === null || probeId >= oldCallId) return done({ error: "probe id " + probeId + ", old call id " + oldCallId });
       for (let next = probeId + 1; next < oldCallId; next++) internals.invoke("greet", { n: 1n }).catch(() => {});
       const fetched = internals.invoke("plugin:http|fetch", { method: "GET", url, headers: [], body: null }).then(
         (value) => ({ ok: true, status: value && value.status }), (error) => ({ ok: false, error: String(error) }));
       // The cancel ends the old download, which answers its call; its events flow until then.
       const cancelled = new Promise((resolve) => setTimeout(resolve, 1000)).then(() => internals.invoke("cancel_download", {}));
       Promise.all([fetched, cancelled]).then(([fetch]) => done({ fetch, stray }), (error) => done({ error: String(error) }));`,
      old.handler,
      old.callId,
      `${devserver.origin}/files/web-process/slow.bin`,
    );
    assert.equal(outcome.error, undefined);
    assert.deepEqual(outcome.fetch, { ok: true, status: 200 }, "the new page's call got its own answer");
    assert.deepEqual(outcome.stray, [], "nothing reached the dead page's callback id");
    await devserver.selectScenario("default");
  });
});

describe("a web process that keeps ending right after each reload", () => {
  const app = useApp({ setup: () => signInAs("demo") });
  const screen = new PortalScreen(app);

  it("stops reloading after three ends within a short time, shows a notice, and its button loads the page again", async (t) => {
    await screen.assertSignedIn();
    const logBefore = (await launcherLog()).length;
    const newLog = async () => (await launcherLog()).slice(logBefore);

    // Each end within the window is answered with a reload, up to three; the fourth stops. Each web process is
    // killed once its page has run (it has asked the backend for the user's profile): WebKit cannot take a web
    // process that dies before it has told its id. On a slow machine ends may fall out of the window: then it
    // takes more kills.
    const stopped = async () => /it ended 4 times within 30s, so the window shows a notice/.test(await newLog());
    const endLines = async () => (await newLog()).split("\n").filter((line) => line.startsWith("Web process")).length;
    let killed = null;
    let kills = 0;
    for (;;) {
      if (killed !== null) {
        await waitFor(
          async () => {
            const processes = await webProcesses(app.pid);
            if (processes.length !== 1 || processes[0] === killed) return false;
            return (await devserver.requests()).some((entry) => entry.path === "/api/me");
          },
          { timeout: 60_000, interval: 100, message: `the page loaded again after end ${kills}` },
        );
      }
      await devserver.clearRequests();
      killed = await killWebProcess(app);
      kills++;
      await waitFor(async () => (await endLines()) === kills, { message: `the log line of end ${kills}` });
      if (await stopped()) break;
      assert.ok(kills < 10, `no stop after ${kills} ends: ${await newLog()}`);
    }
    t.diagnostic(`${kills} ends until the stop`);
    assert.ok(kills >= 4);
    assert.equal((await newLog()).match(/loading the start page again/g)?.length, kills - 1, await newLog());
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await webProcesses(app.pid), [], "no web process after the stop");
    t.diagnostic(`notice shown: ${await screenshotScreen("web-process-notice")}`);

    // The notice's button (it has the focus) loads the page again, in a new web process, signed in as before.
    const [window] = await visibleWindows(app.pid);
    assert.ok(window, "the launcher's window");
    await run("xdotool", ["windowfocus", "--sync", window]);
    await run("xdotool", ["key", "--clearmodifiers", "Return"]);
    await waitForNewPage(app, killed);
    await screen.assertSignedIn();
    assert.equal(typeof (await app.invoke("greet", { name: "wieder da" })), "string");
    await screen.shot("after-the-notice");
  });
});
