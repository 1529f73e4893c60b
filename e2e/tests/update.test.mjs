// Self-update end to end: an installed copy of the launcher, the devserver's release host serving a package
// the test builds and signs with minisign, the strip after sign-in, the press on its button, and what the
// install leaves behind: the launcher gone with 0 and the new version running, or the old one untouched.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile, readlink, realpath, stat } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { harness } from "../lib/env.mjs";
import { clearToken } from "../lib/keyring.mjs";
import {
  buildUpdateInstaller,
  buildVersion,
  clearRelease,
  installCopy,
  listDir,
  makeKeyPair,
  makeRelease,
  readInstallInfo,
  readUpdateLog,
  serveRelease,
} from "../lib/release.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

const run = promisify(execFile);

const NEW_VERSION = "1.0.4";
// The package (some 5 MB) then takes a few seconds: long enough to watch the percentage grow.
const BYTES_PER_SECOND = 1024 * 1024;
const MANIFEST_PATH = "/releases/latest/download/latest.json";

const OFFER = (version) => By.xpath(`//span[normalize-space(.)='Update verfügbar – Version ${version}']`);
const INSTALL_BUTTON = By.xpath("//button[normalize-space(.)='Jetzt installieren']");
const DOWNLOADING = By.xpath("//span[starts-with(normalize-space(.), 'Update wird heruntergeladen... ')]");
const UP_TO_DATE = By.xpath("//*[normalize-space(text())='Hub ist auf aktuellem Stand']");

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

async function processAlive(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, "utf8").catch(() => null);
  return stat !== null && !/^\d+ \(.*\) Z /.test(stat);
}

/** The command-line arguments of process `pid` after its program name. */
async function processArgs(pid) {
  return (await readFile(`/proc/${pid}/cmdline`, "utf8")).split("\0").slice(1, -1);
}

/**
 * Captures X window `id` into `file` until it shows more than a bare surface (the page has drawn); answers the
 * number of colours in the last capture.
 */
function captureDrawnWindow(id, file) {
  return waitFor(
    async () => {
      await run("import", ["-window", id, file]);
      const colours = Number((await run("identify", ["-format", "%k", file])).stdout);
      return colours > 100 && colours;
    },
    { timeout: 60_000, interval: 500, message: `window ${id} to draw its page` },
  );
}

/** Signs in through the login form as the backend's demo user (start signed out: `clearToken()` first). */
async function signIn(app) {
  const driver = app.driver;
  const identifier = await waitFor(async () => (await driver.findElements(By.id("login-identifier")))[0], {
    timeout: 30_000,
    message: "the login form",
  });
  await identifier.sendKeys("demo");
  await driver.findElement(By.id("login-password")).sendKeys("demo1234");
  await driver.findElement(By.xpath("//form//button[@type='submit']")).click();
}

/** Waits for the strip's offer of `version` and answers its install button. */
async function waitForOffer(app, version, timeout = 30_000) {
  const driver = app.driver;
  await waitFor(async () => (await driver.findElements(OFFER(version))).length === 1, {
    timeout,
    message: `the offer of version ${version}`,
  });
  return waitFor(async () => (await driver.findElements(INSTALL_BUTTON))[0], { message: "the install button" });
}

/** The percentage the strip shows while downloading, or null while it shows none. */
async function shownPercent(app) {
  const [label] = await app.driver.findElements(DOWNLOADING);
  if (!label) return null;
  const found = /^Update wird heruntergeladen\.\.\. (\d+)%$/.exec((await label.getText()).trim());
  assert.ok(found, `unexpected download text "${await label.getText()}"`);
  return Number(found[1]);
}

/** Records the page's console.error lines in window.__consoleErrors. */
function recordConsoleErrors(app) {
  return app.exec(`
    window.__consoleErrors = [];
    const original = console.error.bind(console);
    console.error = (...parts) => {
      window.__consoleErrors.push(parts.map(String).join(" "));
      original(...parts);
    };`);
}

/**
 * Presses install and samples the shown percentage until the download has been seen and `done()` is true;
 * answers the percentages seen, in order. Takes one screenshot of the running download.
 */
async function pressAndWatch(app, button, done) {
  await button.click();
  const seen = [];
  let shot = false;
  await waitFor(
    async () => {
      if (seen.length > 0 && (await done())) return true;
      const percent = await shownPercent(app).catch(() => null);
      if (percent !== null && seen.at(-1) !== percent) seen.push(percent);
      // Midway, so that the frame the screenshot shows has left 0 % behind.
      if (percent !== null && !shot && percent >= 20 && percent <= 80) {
        shot = true;
        await app.screenshot(`downloading-${percent}`).catch(() => {});
      }
      return false;
    },
    { timeout: 90_000, interval: 50, message: "the end of the update's download" },
  );
  return seen;
}

function assertGrowingPercentages(seen) {
  assert.ok(seen.length >= 2, `the strip showed too few percentages: ${JSON.stringify(seen)}`);
  for (let i = 1; i < seen.length; i++) assert.ok(seen[i] > seen[i - 1], `not growing: ${JSON.stringify(seen)}`);
  assert.ok(seen.every((p) => p >= 0 && p <= 100), JSON.stringify(seen));
}

/**
 * Installs the test build's launcher (its own update installer) into a fresh folder and starts that copy,
 * signed out, with its own temporary folder; the release to offer must be served before. `installed(appDir)`
 * runs between the installation and the start.
 */
async function startInstalled(label, installer, installed = async () => {}) {
  const appDir = path.join(await makeTempDir(`${label}-installed`), "quintara-hub");
  const tmpDir = await makeTempDir(`${label}-tmp`);
  await clearToken(); // an earlier test's sign-in stays in the run's keyring
  let env;
  const app = await launchApp({
    label,
    binary: path.join(appDir, "quintara-launcher"),
    recordExit: true,
    env: { TMPDIR: tmpDir },
    setup: async (profile) => {
      env = profile.env;
      await installCopy(installer, appDir, env);
      await installed(appDir);
    },
  });
  return { app, appDir: await realpath(appDir), tmpDir, env };
}

function packageRequests(requests, version) {
  return requests.filter((r) => r.method === "GET" && r.path === `/releases/download/q-${version}.run`);
}

describe("self-update", () => {
  let installer;
  let version;

  before(
    async () => {
      installer = await buildUpdateInstaller();
      version = await buildVersion();
    },
    { timeout: 600_000 },
  );
  after(() => clearRelease());

  it("without a release (204): no strip, the launch bar says the hub is up to date", async () => {
    await clearRelease();
    await devserver.clearRequests();
    await clearToken();
    const app = await launchApp({ label: "no-release" });
    try {
      await signIn(app);
      await waitFor(async () => (await app.driver.findElements(UP_TO_DATE)).length === 1, {
        timeout: 30_000,
        message: "the up-to-date note",
      });
      assert.equal((await app.driver.findElements(By.xpath("//span[starts-with(., 'Update verfügbar')]"))).length, 0);
      assert.equal((await app.driver.findElements(INSTALL_BUTTON)).length, 0);
      const checks = (await devserver.requests()).filter((r) => r.path === MANIFEST_PATH);
      assert.equal(checks.length, 1, "one check per run");
      assert.equal(checks[0].method, "GET");
      assert.equal(checks[0].headers["user-agent"], `quintara-launcher-updater/${version}`);
      await app.screenshot("up-to-date");
    } finally {
      await app.quit();
    }
  });

  describe("a package that does not verify", () => {
    const cases = [
      {
        what: "signed with another key",
        release: async () => ({ seckey: (await makeKeyPair("other-key")).sec }),
        reason: /the update package's signature does not verify: the signature was made with another key/,
      },
      {
        what: "changed after signing",
        release: async () => ({ tamper: true }),
        reason: /the update package's signature does not verify: the signature does not match the data/,
      },
    ];
    for (const { what, release, reason } of cases) {
      it(`${what}: the strip returns to its offer, nothing is installed, the old launcher keeps running`, async () => {
        const { dir } = await makeRelease({ version: NEW_VERSION, ...(await release()) });
        await serveRelease(dir, { bytesPerSecond: BYTES_PER_SECOND });
        const { app, appDir, tmpDir, env } = await startInstalled(`bad-${what}`, installer);
        try {
          await signIn(app);
          const button = await waitForOffer(app, NEW_VERSION);
          await app.screenshot(`offer-${what}`);
          await recordConsoleErrors(app);
          await devserver.clearRequests();
          const logBefore = await readUpdateLog(env); // the lines of the first installation

          const offeredAgain = async () =>
            (await app.driver.findElements(INSTALL_BUTTON)).length === 1 && (await shownPercent(app)) === null;
          const seen = await pressAndWatch(app, button, offeredAgain);
          assertGrowingPercentages(seen);
          await waitForOffer(app, NEW_VERSION);
          await app.screenshot(`offer-again-${what}`);

          const errors = await app.exec("return window.__consoleErrors");
          assert.equal(errors.length, 1, JSON.stringify(errors));
          assert.match(errors[0], /^Update install failed: /);
          assert.match(errors[0], reason);
          assert.equal(packageRequests(await devserver.requests(), NEW_VERSION).length, 1, "the package was fetched");

          assert.ok(await app.isRunning(), "the launcher is still running");
          assert.equal(await app.exitStatus(), null);
          assert.equal(await app.exec("return 6 * 7"), 42, "the page still answers");
          assert.equal((await readInstallInfo(appDir)).version, version);
          assert.equal(await readUpdateLog(env), logBefore, "no installer ran");
          assert.deepEqual(await listDir(tmpDir), [], "the downloaded package is removed");
        } finally {
          await app.quit();
        }
      });
    }
  });

  it("an installation that is a mount point: refused before the download, the strip returns to its offer", async (t) => {
    const { dir } = await makeRelease({ version: NEW_VERSION });
    await serveRelease(dir, { bytesPerSecond: BYTES_PER_SECOND });
    // The installed files, moved onto a tmpfs mounted on their folder (where this run may mount one).
    let mounted = null;
    const mountOver = async (appDir) => {
      const script = 'cp -a "$1" "$1.held" && mount -t tmpfs -o size=64m tmpfs "$1" && cp -a "$1.held/." "$1/"';
      const made = await run("sh", ["-c", `${script}; status=$?; rm -rf "$1.held"; exit $status`, "sh", appDir]).then(
        () => true,
        () => false,
      );
      if (made) mounted = appDir;
    };
    const { app, appDir, tmpDir, env } = await startInstalled("mount-point", installer, mountOver);
    try {
      if (!mounted) {
        t.skip("this run may not mount a tmpfs");
        return;
      }
      await signIn(app);
      const button = await waitForOffer(app, NEW_VERSION);
      await recordConsoleErrors(app);
      await devserver.clearRequests();
      const logBefore = await readUpdateLog(env);

      await button.click();
      await waitFor(async () => (await app.exec("return window.__consoleErrors")).length > 0, {
        timeout: 30_000,
        message: "the install's failure",
      });
      const errors = await app.exec("return window.__consoleErrors");
      assert.deepEqual(errors, [
        `Update install failed: the running launcher cannot update itself: ${appDir} is a mount point, and an ` +
          "update replaces the whole folder",
      ]);
      await waitForOffer(app, NEW_VERSION);
      assert.equal(
        await app.exec("return document.querySelector('[role=status] [role=alert]')?.textContent ?? null"),
        `Update fehlgeschlagen: ${errors[0].slice("Update install failed: ".length)}`,
        "the strip shows the reason",
      );
      assert.equal(packageRequests(await devserver.requests(), NEW_VERSION).length, 0, "the package was fetched");
      assert.ok(await app.isRunning(), "the launcher is still running");
      assert.equal((await readInstallInfo(appDir)).version, version);
      assert.equal(await readUpdateLog(env), logBefore, "no installer ran");
      assert.deepEqual(await listDir(tmpDir), []);
    } finally {
      await app.quit();
      if (mounted) await run("umount", ["-l", mounted]);
    }
  });

  it("a newer release: the strip after sign-in, install on press, exit with 0, the new version starts", async () => {
    const { dir } = await makeRelease({ version: NEW_VERSION });
    await serveRelease(dir, { bytesPerSecond: BYTES_PER_SECOND });
    await devserver.clearRequests();
    const { app, appDir, tmpDir, env } = await startInstalled("update", installer);
    const launcher = path.join(appDir, "quintara-launcher");
    let relaunched = null;
    try {
      assert.equal((await readInstallInfo(appDir)).version, version);
      const oldPid = app.pid;
      const oldInode = (await stat(launcher)).ino;
      const oldArgs = await processArgs(oldPid);
      // The check runs at start, before the sign-in; its strip belongs to the signed-in window only. Whether
      // the answer has reached the page cannot be seen from here, so the login screen is watched for a while.
      await waitFor(async () => (await devserver.requests()).some((r) => r.path === MANIFEST_PATH), {
        timeout: 30_000,
        message: "the update check",
      });
      const watchUntil = Date.now() + 1_500;
      while (Date.now() < watchUntil) {
        assert.equal((await app.driver.findElements(By.xpath("//span[starts-with(., 'Update ')]"))).length, 0);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }

      await signIn(app);
      const button = await waitForOffer(app, NEW_VERSION);
      assert.equal(await button.getText(), "JETZT INSTALLIEREN");
      await app.screenshot("offer");

      const seen = await pressAndWatch(app, button, async () => (await app.exitStatus()) !== null);
      assertGrowingPercentages(seen);
      const fetched = packageRequests(await devserver.requests(), NEW_VERSION);
      assert.equal(fetched.length, 1, "the package was fetched once");
      assert.equal(fetched[0].headers["user-agent"], `quintara-launcher-updater/${version}`);
      assert.equal(await app.exitStatus(), 0, "the launcher ends with exit status 0");

      // The installer swaps the folder once the old launcher has ended, then starts the new one.
      const log = await waitFor(
        async () => {
          const text = await readUpdateLog(env);
          return /started .* \(pid \d+\)/.test(text) && text;
        },
        { timeout: 60_000, message: "the installer's log of the relaunch" },
      );
      assert.match(log, new RegExp(`updated ${escapeRegExp(appDir)} to ${escapeRegExp(NEW_VERSION)}\\n`));
      relaunched = Number(new RegExp(`started ${escapeRegExp(launcher)} \\(pid (\\d+)\\)`).exec(log)?.[1]);
      assert.ok(relaunched > 0, `no relaunch of ${launcher} in the log:\n${log}`);
      assert.ok(!(await processAlive(oldPid)), "the old launcher has ended");
      assert.equal((await readInstallInfo(appDir)).version, NEW_VERSION);

      // The new launcher runs from the replaced folder, on the new file, with the old launcher's arguments.
      assert.ok(await processAlive(relaunched), `process ${relaunched} is not running`);
      assert.equal(await readlink(`/proc/${relaunched}/exe`), launcher);
      assert.notEqual((await stat(launcher)).ino, oldInode, "the launcher file was replaced");
      assert.deepEqual(await processArgs(relaunched), oldArgs);
      const windows = await waitFor(
        () =>
          run("xdotool", ["search", "--onlyvisible", "--pid", String(relaunched)]).then(
            ({ stdout }) => stdout.trim(),
            () => "",
          ),
        { timeout: 60_000, message: "a window of the relaunched launcher" },
      );
      assert.equal(windows.split("\n").length, 1, "one window");
      await captureDrawnWindow(windows, path.join(harness.artifacts, "update--relaunched-window.png"));

      await waitFor(async () => (await listDir(tmpDir)).length === 0, {
        timeout: 30_000,
        message: "the installer to remove its temporary folder",
      });
    } finally {
      await app.quit();
      if (relaunched && (await processAlive(relaunched))) {
        process.kill(relaunched, "SIGTERM");
        await waitFor(async () => !(await processAlive(relaunched)), {
          timeout: 15_000,
          message: "the relaunched launcher to end",
        }).catch(() => process.kill(relaunched, "SIGKILL"));
      }
    }
  });
});
