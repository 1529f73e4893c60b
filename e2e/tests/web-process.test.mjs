// The window when its web content process ends (killed here, as the out-of-memory killer would): the launcher
// loads its start page again, the new page reads the stored sign-in as at a start, its bridge and event
// listeners work, nothing meant for the dead page reaches the new one, and a download that was running goes on.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { useApp } from "../lib/app.mjs";
import { makeClientFixture } from "../lib/clientFixture.mjs";
import { devserver } from "../lib/devserver.mjs";
import { collectProgress, listenToProgress, PROGRESS_EVENT, startDownloadInPage, takeProgress } from "../lib/downloadProgress.mjs";
import { harness } from "../lib/env.mjs";
import { Screen } from "../lib/screen.mjs";
import { signInAs } from "../lib/signin.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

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
    client = await makeClientFixture({ volumeBytes: 2 * MiB, dataFiles: { "Data/common 1.MPQ": 10 * MiB, "Data/base.MPQ": 4 * MiB } });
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

    const killed = await killWebProcess(app);
    await waitForNewPage(app, killed);
    await screen.assertSignedIn();
    await screen.shot("after-web-process-killed");

    // The bridge of the new page: a command and an event listener of its own, which gets the running download's
    // progress; the dead page's listener is gone (its events would carry its id).
    assert.equal(typeof (await app.invoke("greet", { name: "wieder da" })), "string");
    const newListener = await listenToProgress(app);
    assert.notEqual(newListener, oldListener);
    const events = await collectProgress(app, (list) => list.some((e) => e.payload.phase === "done"), {
      timeout: 120_000,
      message: "the running download to finish",
    });
    assert.ok(events.some((e) => e.payload.phase === "downloading"), "the new page sees the download's progress");
    assert.deepEqual([...new Set(events.map((e) => e.id))], [newListener], "events go to the new page's listener only");
    assert.deepEqual(events.map((e) => e.payload.phase).slice(-2), ["extracting", "done"]);
    await client.assertInstalled(installPath);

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
