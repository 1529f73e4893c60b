// The launcher under test: one WebDriver session = one launcher process with its own profile (HOME and
// XDG folders), driven through the page's window.__QH_INTERNALS__.
//
//   import { useApp } from "../lib/app.mjs";
//   describe("something", () => {
//     const app = useApp();            // launched before the suite's tests, screenshot after each, quit after
//     it("greets", async () => {
//       assert.equal(await app.invoke("greet", { name: "x" }), "Hello, x! ...");
//     });
//   });
//
// Or by hand: `const app = await launchApp(); ...; await app.quit();`
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, afterEach, before } from "node:test";
import { Builder } from "selenium-webdriver";
import { harness } from "./env.mjs";
import { waitFor } from "./wait.mjs";

const APP_NAME = "quintara-launcher";
let appCount = 0;
let screenshotCount = 0;

// WebDriver's screenshot (WebKit's snapshot of the view) waits for the view's next frame. With WebKit's
// shared-memory renderer, which the launcher picks on a machine without a GPU, a page at rest draws no frame, so
// the screenshot would wait for ever. While one is taken, a transparent 1-pixel element in the window's corner
// moves by a pixel every animation frame: the view draws a frame each time, and nothing visible changes.
const KEEP_DRAWING = `
  const spot = document.createElement("div");
  spot.setAttribute("data-qh-e2e-redraw", "");
  spot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;background:transparent;pointer-events:none;z-index:2147483647";
  document.documentElement.appendChild(spot);
  let step = 0;
  const move = () => {
    if (!spot.isConnected) return;
    spot.style.left = step++ % 2 ? "0px" : "1px";
    requestAnimationFrame(move);
  };
  requestAnimationFrame(move);`;
const STOP_DRAWING = `for (const spot of document.querySelectorAll("[data-qh-e2e-redraw]")) spot.remove();`;
const SCREENSHOT_TIMEOUT_MS = 30_000;

/** A rejected invoke: `message` is the rejection text (JSON text for non-string values), `value` the raw value. */
export class InvokeError extends Error {
  constructor(cmd, value) {
    super(typeof value === "string" ? value : JSON.stringify(value));
    this.name = "InvokeError";
    this.cmd = cmd;
    this.value = value;
  }
}

function shellQuote(text) {
  return `'${String(text).replaceAll("'", `'\\''`)}'`;
}

function testFileStem() {
  const file = process.argv[1] ? path.basename(process.argv[1]) : "e2e";
  return file.replace(/\.test\.mjs$/, "").replace(/\.mjs$/, "");
}

function fileSafe(text) {
  return String(text).replace(/[^A-Za-z0-9._-]+/g, "_").replace(/^_+|_+$/g, "").slice(0, 120) || "shot";
}

async function processAlive(pid) {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, "utf8");
    return !/^\d+ \(.*\) Z /.test(stat);
  } catch {
    return false;
  }
}

/**
 * Creates a profile folder and a wrapper that starts the launcher (`binary`) with it. WebKitWebDriver starts
 * the wrapper; the wrapper records the launcher's process id and execs it (same process), or with
 * `recordExit` starts it as its child and writes its exit status to launcher.exit when it ends.
 */
async function makeProfile(label, profile, extraEnv, binary, recordExit) {
  const dir = profile ?? path.join(harness.runDir, "apps", `${String(++appCount).padStart(2, "0")}-${fileSafe(label)}`);
  const env = {
    HOME: path.join(dir, "home"),
    XDG_CONFIG_HOME: path.join(dir, "home", ".config"),
    XDG_DATA_HOME: path.join(dir, "home", ".local", "share"),
    XDG_CACHE_HOME: path.join(dir, "home", ".cache"),
    XDG_STATE_HOME: path.join(dir, "home", ".local", "state"),
    ...extraEnv,
  };
  for (const key of ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"])
    await mkdir(env[key], { recursive: true });
  await rm(path.join(dir, "launcher.exit"), { force: true });
  const wrapper = path.join(dir, "launcher.sh");
  const pidFile = shellQuote(path.join(dir, "launcher.pid"));
  const lines = ["#!/bin/sh"];
  if (!recordExit) lines.push(`echo $$ > ${pidFile}`);
  for (const [key, value] of Object.entries(env)) {
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(key)) throw new Error(`bad environment name ${key}`);
    lines.push(value === null ? `unset ${key}` : `export ${key}=${shellQuote(value)}`);
  }
  if (!recordExit) {
    lines.push(`exec ${shellQuote(binary)} "$@"`, "");
  } else {
    // The wait is repeated after a forwarded signal until the launcher has really ended.
    lines.push(
      `${shellQuote(binary)} "$@" &`,
      "child=$!",
      `echo $child > ${pidFile}`,
      "trap 'kill -TERM $child 2>/dev/null' TERM INT HUP",
      "while :; do wait $child; status=$?; kill -0 $child 2>/dev/null || break; done",
      `echo $status > ${shellQuote(path.join(dir, "launcher.exit"))}`,
      "exit $status",
      "",
    );
  }
  await writeFile(wrapper, lines.join("\n"), { mode: 0o755 });
  return { dir, wrapper, env };
}

export class App {
  /** @type {import("selenium-webdriver").WebDriver | null} */
  driver = null;
  /** The profile folder; pass it as `profile` to a later launch to start again on the same data. */
  profile = null;
  /** The launcher's data folder ($XDG_DATA_HOME/<identifier>/ lives below it). */
  dataHome = null;
  /** The launcher's process id. */
  pid = null;
  #recordExit = false;

  /**
   * Starts the launcher and waits until the start page has mounted.
   * @param {{label?: string, profile?: string, env?: Record<string, string|null>, args?: string[],
   *          pageTimeout?: number, setup?: (profile: {dir: string, env: Record<string, string|null>}) => unknown,
   *          binary?: string, recordExit?: boolean}} [options]
   *   profile: reuse the folder of an earlier launch; env: extra variables for the launcher (null unsets);
   *   setup: runs once the profile's folders exist and before the launcher starts (desktop files, seeds);
   *   binary: another launcher executable than the test build's (e.g. an installed copy; the harness does not
   *   end such a launcher for you); recordExit: keep the launcher's exit status for exitStatus().
   */
  async start({
    label = testFileStem(),
    profile,
    env = {},
    args = [],
    pageTimeout = 30_000,
    setup,
    binary = harness.launcher,
    recordExit = false,
  } = {}) {
    if (this.driver) throw new Error("the app is already running");
    const made = await makeProfile(label, profile, env, binary, recordExit);
    if (setup) await setup({ dir: made.dir, env: made.env });
    this.profile = made.dir;
    this.dataHome = made.env.XDG_DATA_HOME;
    this.#recordExit = recordExit;
    this.driver = await new Builder()
      .usingServer(harness.webdriver)
      .withCapabilities({
        browserName: APP_NAME,
        "webkitgtk:browserOptions": { binary: made.wrapper, args },
      })
      .build();
    this.pid = Number((await readFile(path.join(made.dir, "launcher.pid"), "utf8")).trim());
    await this.driver.manage().setTimeouts({ script: 120_000 });
    await this.waitForPage(pageTimeout);
    return this;
  }

  #need() {
    if (!this.driver) throw new Error("the app is not running (start() first)");
    return this.driver;
  }

  /** Waits until the document is complete, the IPC bridge exists and #root has content. */
  async waitForPage(timeout = 30_000) {
    const driver = this.#need();
    await waitFor(
      () =>
        driver.executeScript(
          "const root = document.getElementById('root');" +
            "return document.readyState === 'complete' && !!window.__QH_INTERNALS__ && !!root && root.childElementCount > 0;",
        ),
      { timeout, interval: 50, message: "the start page" },
    );
  }

  /**
   * Opens a new WebDriver session on the launcher that runs. WebKitWebDriver deletes a session when its page's
   * web process ends ("session deleted because of page crash or hang", at the session's next command), while the
   * launcher goes on with a new web process; the new session reaches the launcher through the inspector server
   * address WebKitWebDriver gave it at its start (WEBKIT_INSPECTOR_SERVER).
   */
  async reattach({ timeout = 30_000 } = {}) {
    const old = this.#need();
    await waitFor(
      () => old.executeScript("return 1").then(() => false, (error) => error.name === "NoSuchSessionError"),
      { timeout, interval: 100, message: "WebDriver to end the session of the page whose web process ended" },
    );
    const environ = await readFile(`/proc/${this.pid}/environ`, "utf8");
    const server = environ.split("\0").find((entry) => entry.startsWith("WEBKIT_INSPECTOR_SERVER="));
    if (!server) throw new Error("the launcher has no WEBKIT_INSPECTOR_SERVER to attach to");
    this.driver = await new Builder()
      .usingServer(harness.webdriver)
      .withCapabilities({
        browserName: APP_NAME,
        "webkitgtk:browserOptions": { targetAddress: server.slice(server.indexOf("=") + 1) },
      })
      .build();
    await this.driver.manage().setTimeouts({ script: 120_000 });
    return this;
  }

  /**
   * Calls a command through window.__QH_INTERNALS__.invoke from the page. Resolves with the command's
   * result; rejects with an InvokeError whose message is the rejection text. Leave `payload` out to call
   * invoke(cmd) with the page's default payload.
   */
  async invoke(cmd, payload) {
    const outcome = await this.invokeSettled(cmd, payload);
    if (!outcome.ok) throw new InvokeError(cmd, outcome.error);
    return outcome.value;
  }

  /** Like invoke, but answers {ok: true, value} or {ok: false, error} instead of throwing. */
  invokeSettled(cmd, payload) {
    return this.#need().executeAsyncScript(
      `const [cmd, payload, hasPayload, done] = arguments;
       const call = hasPayload ? window.__QH_INTERNALS__.invoke(cmd, payload) : window.__QH_INTERNALS__.invoke(cmd);
       call.then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: error === undefined ? null : error }));`,
      cmd,
      payload === undefined ? null : payload,
      payload !== undefined,
    );
  }

  /**
   * Like invoke, but resolves with the result as JSON text written in the page (JSON.stringify). Use it
   * where key order matters: WebDriver does not keep the key order of objects it hands back.
   */
  async invokeJsonText(cmd, payload) {
    const outcome = await this.#need().executeAsyncScript(
      `const [cmd, payload, done] = arguments;
       window.__QH_INTERNALS__.invoke(cmd, payload).then(
         (value) => done({ ok: true, value: JSON.stringify(value === undefined ? null : value) }),
         (error) => done({ ok: false, error: error === undefined ? null : error }));`,
      cmd,
      payload ?? {},
    );
    if (!outcome.ok) throw new InvokeError(cmd, outcome.error);
    return outcome.value;
  }

  /** Calls a command with a raw-bytes payload (a Uint8Array built in the page from `bytes`). */
  async invokeBytes(cmd, bytes) {
    const outcome = await this.#need().executeAsyncScript(
      `const [cmd, bytes, done] = arguments;
       window.__QH_INTERNALS__.invoke(cmd, new Uint8Array(bytes)).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: error === undefined ? null : error }));`,
      cmd,
      Array.from(bytes),
    );
    if (!outcome.ok) throw new InvokeError(cmd, outcome.error);
    return outcome.value;
  }

  /** Runs a script in the page (WebDriver "execute script"); `arguments` holds `args`. */
  exec(script, ...args) {
    return this.#need().executeScript(script, ...args);
  }

  /** Runs an asynchronous script in the page; it ends by calling arguments[arguments.length - 1](result). */
  execAsync(script, ...args) {
    return this.#need().executeAsyncScript(script, ...args);
  }

  /**
   * fetch() from the page (so against app://localhost for relative paths).
   * @returns {Promise<{status: number, contentType: string|null, length: number, sha256: string, text?: string}>}
   *   text only when `{text: true}`.
   */
  pageFetch(url, { text = false } = {}) {
    return this.execAsync(
      `const [url, wantText, done] = arguments;
       (async () => {
         const res = await fetch(url);
         const bytes = new Uint8Array(await res.arrayBuffer());
         const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
         const sha256 = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
         const out = { status: res.status, contentType: res.headers.get("content-type"), length: bytes.length, sha256 };
         if (wantText) out.text = new TextDecoder().decode(bytes);
         return out;
       })().then(done, (error) => done({ error: String(error) }));`,
      url,
      text,
    );
  }

  /** The window's rectangle {x, y, width, height} as WebDriver reports it. */
  windowRect() {
    return this.#need().manage().window().getRect();
  }

  /** Asks for a new window rectangle (any of x, y, width, height) and answers the one the window took. */
  setWindowRect(rect) {
    return this.#need().manage().window().setRect(rect);
  }

  /**
   * Saves a screenshot of the page to artifacts/e2e/<test file>--<nn>-<name>.png and answers its path.
   */
  async screenshot(name) {
    const driver = this.#need();
    // A page that cannot run the script (one being replaced, say) is taken as it is.
    await driver.executeScript(KEEP_DRAWING).catch(() => {});
    let png;
    let timer;
    const late = new Promise((_, reject) => {
      const error = new Error(`the screenshot "${name}" did not come within ${SCREENSHOT_TIMEOUT_MS} ms`);
      timer = setTimeout(() => reject(error), SCREENSHOT_TIMEOUT_MS);
    });
    try {
      png = await Promise.race([driver.takeScreenshot(), late]);
    } finally {
      clearTimeout(timer);
      await driver.executeScript(STOP_DRAWING).catch(() => {});
    }
    const file = path.join(
      harness.artifacts,
      `${testFileStem()}--${String(++screenshotCount).padStart(2, "0")}-${fileSafe(name)}.png`,
    );
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, Buffer.from(png, "base64"));
    return file;
  }

  /** Ends the session; makes sure the launcher process has ended (terminating it by id if need be). */
  async quit() {
    const driver = this.driver;
    this.driver = null;
    if (driver) {
      try {
        await driver.quit();
      } catch {
        // The launcher may already be gone (its window closed); the process check below is what counts.
      }
    }
    const pid = this.pid;
    if (!pid) return;
    this.pid = null;
    // A launcher under the exit-recording wrapper outlives the wrapper WebKitWebDriver ended: no grace then.
    const grace = this.#recordExit ? 0 : 5_000;
    const ended = await waitFor(async () => !(await processAlive(pid)), { timeout: grace }).then(
      () => true,
      () => false,
    );
    if (!ended) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {}
      await waitFor(async () => !(await processAlive(pid)), { timeout: 5_000 }).catch(() => {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      });
    }
  }

  /**
   * The launcher's exit status once it has ended (128 + the signal's number when a signal ended it); null
   * while it runs, and always without `recordExit`.
   */
  async exitStatus() {
    if (!this.profile) return null;
    const text = await readFile(path.join(this.profile, "launcher.exit"), "utf8").catch(() => null);
    return text === null || text.trim() === "" ? null : Number(text.trim());
  }

  /** True while the launcher process exists (and is not a zombie). */
  isRunning() {
    return this.pid ? processAlive(this.pid) : Promise.resolve(false);
  }
}

/** Starts a launcher (see App#start for the options). */
export function launchApp(options) {
  return new App().start(options);
}

/**
 * For a describe block: launches the app before its tests, takes a screenshot after each test (named
 * after the test, pass or fail), and quits after the block.
 */
export function useApp(options = {}) {
  const app = new App();
  before(() => app.start(options), { timeout: 90_000 });
  afterEach(async (t) => {
    if (app.driver) await app.screenshot(t.name).catch((error) => console.error(`screenshot failed: ${error.message}`));
  });
  after(() => app.quit(), { timeout: 30_000 });
  return app;
}
