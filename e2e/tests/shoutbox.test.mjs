// The shoutbox in the real app against the devserver's backend: demo sends shouts, a second launcher signed in as
// the supporter helfer sees them at its next poll and deletes one, the drop-down stays inside the window, a second
// shout at once is refused with the wait time, and replies of the wrong kind leave the window working.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { createWriteStream } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { promisify } from "node:util";
import { after, afterEach, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { App, useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { harness } from "../lib/env.mjs";
import { visibleWindows } from "../lib/picker.mjs";
import { signInAs } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const run = promisify(execFile);
const POLL_MS = 5_000;
// What a poll may take beyond its 5 s in a busy run: the request, the reply and the page's update.
const POLL_SLACK_MS = 4_000;
const DROPDOWN = '[role="dialog"][aria-label="Shoutbox"]';
const OWN_FACE = "rgb(26, 58, 16)";
const OTHER_FACE = "rgb(20, 20, 24)";
const GOLD = "rgb(200, 160, 48)";

const unique = (text) => `${text} ${randomBytes(3).toString("hex")}`;

/** The shoutbox of one launcher as its user sees it, read from the page. */
class Shoutbox {
  constructor(app) {
    this.app = app;
  }

  get driver() {
    return this.app.driver;
  }

  async visible(css, message) {
    return waitFor(
      async () => {
        for (const element of await this.driver.findElements(By.css(css))) if (await element.isDisplayed()) return element;
        return null;
      },
      { timeout: 20_000, message },
    );
  }

  toggle() {
    return this.visible('button[aria-label="Shoutbox"]', "the shoutbox button");
  }

  async isOpen() {
    return (await (await this.toggle()).getAttribute("aria-expanded")) === "true";
  }

  async open() {
    await bringToFront(this.app);
    if (!(await this.isOpen())) await (await this.toggle()).click();
    await this.visible(DROPDOWN, "the shoutbox drop-down");
  }

  async close() {
    await bringToFront(this.app);
    if (await this.isOpen()) await (await this.toggle()).click();
    await waitFor(async () => (await this.driver.findElements(By.css(DROPDOWN))).length === 0, {
      message: "the drop-down to close",
    });
  }

  /** Every message row: content, sender name, whether it is drawn as the user's own, and its looks. */
  rows() {
    return this.app.exec(`
      return [...document.querySelectorAll('${DROPDOWN} li')].map((row) => {
        const bubble = row.querySelector('[data-testid="shout-bubble"]');
        const avatar = row.querySelector('[data-testid="shout-avatar"]');
        const name = row.querySelector('[data-testid="shout-name"]');
        const picture = avatar.querySelector('img');
        return {
          content: bubble.firstChild?.nodeType === Node.TEXT_NODE ? bubble.firstChild.textContent : '',
          name: name.textContent,
          nameColor: getComputedStyle(name).color,
          own: row.dataset.own === 'true',
          face: getComputedStyle(bubble).backgroundColor,
          avatarRight: avatar.getBoundingClientRect().left > bubble.getBoundingClientRect().left,
          picture: picture ? picture.complete && picture.naturalWidth > 0 : null,
          initial: picture ? null : avatar.textContent,
        };
      });
    `);
  }

  async contents() {
    return (await this.rows()).map((row) => row.content);
  }

  async rowWith(content) {
    return (await this.rows()).find((row) => row.content === content) ?? null;
  }

  header() {
    return this.app.exec(`
      const header = [...document.querySelectorAll('${DROPDOWN} span')].find((s) => s.textContent.endsWith(' Nachrichten'));
      return header ? header.textContent : null;
    `);
  }

  errorLine() {
    return this.app.exec(`return document.querySelector('${DROPDOWN} [role="alert"]')?.textContent ?? null`);
  }

  input() {
    return this.visible(`${DROPDOWN} input[placeholder="Nachricht schreiben..."]`, "the shoutbox input");
  }

  /** Types `text` and presses Enter; answers the input's value right after. */
  async send(text) {
    await bringToFront(this.app);
    const input = await this.input();
    await input.click();
    await input.sendKeys(text, Key.ENTER);
    return input.getAttribute("value");
  }

  /** Where the button, the drop-down, its input row and its list are, and how big the window is. */
  geometry() {
    return this.app.exec(`
      const rect = (element) => {
        const r = element.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
      };
      const dropdown = document.querySelector('${DROPDOWN}');
      const list = dropdown.querySelector('[data-testid="shout-list"]');
      return {
        window: { width: innerWidth, height: innerHeight },
        button: rect(document.querySelector('button[aria-label="Shoutbox"]')),
        dropdown: rect(dropdown),
        zIndex: getComputedStyle(dropdown).zIndex,
        inputRow: rect(dropdown.querySelector('form')),
        list: { ...rect(list), scrollTop: list.scrollTop, scrollHeight: list.scrollHeight, clientHeight: list.clientHeight },
      };
    `);
  }

  /** The row element that holds `content`. */
  async rowElement(content) {
    const literal = content.includes('"') ? `'${content}'` : `"${content}"`;
    return waitFor(
      async () => (await this.driver.findElements(By.xpath(`//*[@role="dialog"]//li[.//div[@data-testid="shout-bubble"][text()=${literal}]]`)))[0],
      { message: `the row of "${content}"` },
    );
  }

  /** Puts the pointer on `element`, coming from the shoutbox button (a pointer already there would not move). */
  async hover(element) {
    await bringToFront(this.app);
    const button = await this.toggle();
    await this.driver.actions({ async: true }).move({ origin: button }).move({ origin: element }).perform();
  }

  /** Whether the app's page is still drawn (a render error would leave the root empty). */
  rendered() {
    return this.app.exec(`return document.getElementById('root')?.childElementCount > 0 && !!document.querySelector('button[aria-label="Shoutbox"]')`);
  }
}

/**
 * Raises `app`'s window above the other launcher's and waits until its page has drawn two more frames. The two
 * windows lie on top of each other, and a web view whose window is fully covered draws nothing new.
 */
async function bringToFront(app) {
  // The screen's own pointer is parked in a corner, away from the drop-down, so that raising a window does not
  // put it over a message.
  await run("xdotool", ["mousemove", "0", "0"]);
  for (const id of await visibleWindows(app.pid)) await run("xdotool", ["windowraise", id]);
  const drawn = await app.execAsync(`
    const done = arguments[arguments.length - 1];
    const timer = setTimeout(() => done(false), 5000);
    requestAnimationFrame(() => requestAnimationFrame(() => { clearTimeout(timer); done(true); }));
  `);
  assert.ok(drawn, "the raised window draws again");
}

/** A screenshot of `app` as it is now, its window in front. */
async function screenshotNow(app, name) {
  await bringToFront(app);
  return app.screenshot(name);
}

/** The backend's own list, as the user `token` would get it. */
async function backendContents(token) {
  const { body } = await devserver.api("GET", "/shoutbox?limit=50", { token });
  return body.messages.map((m) => m.content);
}

/** Resolves once the launcher signed in with `token` has asked for the list `count` times after `since`. */
function polledSince(token, since, count) {
  return waitFor(
    async () =>
      (await devserver.requests()).filter(
        (r) => r.method === "GET" && r.path === "/api/shoutbox" && r.time >= since && r.headers.authorization === `Bearer ${token}`,
      ).length >= count,
    { timeout: count * POLL_MS + POLL_SLACK_MS, message: `${count} polls after the change` },
  );
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * A WebKitWebDriver of this file's own: one driver holds one session, and the second launcher needs its own.
 * Stopped by its process id.
 */
async function startOwnWebDriver() {
  const port = await freePort();
  const log = createWriteStream(path.join(harness.runDir, "shoutbox-webdriver.log"), { flags: "a" });
  const child = spawn("WebKitWebDriver", ["--host=127.0.0.1", `--port=${port}`], { stdio: ["ignore", "pipe", "pipe"] });
  child.stdout.pipe(log);
  child.stderr.pipe(log);
  const url = `http://127.0.0.1:${port}`;
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 5_000))]);
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  };
  try {
    await waitFor(async () => (await fetch(`${url}/status`)).ok, { timeout: 10_000, message: "the second WebKitWebDriver" });
  } catch (error) {
    await stop();
    throw error;
  }
  return { url, stop };
}

/** Starts `app` through the WebDriver server at `url` instead of the harness's own. */
async function startThrough(url, app, options) {
  const harnessDriver = process.env.QH_E2E_WEBDRIVER;
  process.env.QH_E2E_WEBDRIVER = url;
  try {
    await app.start(options);
  } finally {
    process.env.QH_E2E_WEBDRIVER = harnessDriver;
  }
}

async function accountNamed(app, name) {
  return app.exec(
    `return [...document.querySelectorAll('button[aria-haspopup="menu"] span')].some((s) => s.textContent === arguments[0])`,
    name,
  );
}

describe("the shoutbox, demo sending and the supporter helfer watching", () => {
  const tokens = {};
  // Each launcher reads the keyring once at start: helfer's starts first, and demo's token is stored only once
  // helfer's launcher has signed in. Both run at once, each with its own profile and WebDriver session.
  const helferApp = new App();
  let ownDriver = null;
  before(async () => {
    ownDriver = await startOwnWebDriver();
    await startThrough(ownDriver.url, helferApp, {
      label: "shoutbox-helfer",
      setup: async () => {
        await devserver.selectScenario("default");
        await devserver.resetBackend();
        tokens.helfer = await signInAs("helfer");
      },
    });
    await waitFor(() => accountNamed(helferApp, "helfer"), { timeout: 30_000, message: "helfer's launcher to sign in" });
  }, { timeout: 90_000 });
  afterEach(async (t) => {
    if (!helferApp.driver) return;
    await screenshotNow(helferApp, `${t.name} (helfer)`).catch((error) => console.error(`screenshot failed: ${error.message}`));
    // demo's window back in front for the screenshot that follows.
    if (demoApp.driver) await bringToFront(demoApp).catch((error) => console.error(`raise failed: ${error.message}`));
  });
  after(async () => {
    try {
      await helferApp.quit();
    } finally {
      await ownDriver?.stop();
    }
  }, { timeout: 30_000 });
  const demoApp = useApp({ label: "shoutbox-demo", setup: async () => (tokens.demo = await signInAs("demo")) });
  const demo = new Shoutbox(demoApp);
  const helfer = new Shoutbox(helferApp);
  let firstShout = null;

  it("opens the drop-down under its button, inside the window, with the newest message in view", async () => {
    await waitFor(() => accountNamed(demoApp, "demo"), { timeout: 30_000, message: "demo's launcher to sign in" });
    assert.equal(await demo.isOpen(), false, "closed at start");
    await helfer.open();
    await demo.open();

    const expected = await backendContents(tokens.demo);
    await waitFor(async () => JSON.stringify(await demo.contents()) === JSON.stringify(expected), {
      message: "the sample messages in demo's drop-down",
    });
    assert.equal(await demo.header(), `${expected.length} Nachrichten`);

    const where = await demo.geometry();
    assert.deepEqual(where.window, { width: 1280, height: 800 });
    assert.equal(where.dropdown.width, 360);
    assert.equal(where.zIndex, "50");
    assert.ok(Math.abs(where.dropdown.right - where.button.right) < 1, `right edges aligned: ${JSON.stringify(where)}`);
    assert.ok(Math.abs(where.dropdown.top - (where.button.bottom + 4)) < 1, `4 px below the button: ${JSON.stringify(where)}`);
    assert.ok(where.dropdown.bottom <= where.window.height, `inside the window: ${JSON.stringify(where)}`);
    assert.ok(where.dropdown.height < 440, "shortened to the room under the button");
    assert.ok(where.inputRow.top >= where.dropdown.top && where.inputRow.bottom <= where.dropdown.bottom, "the input row is in the drop-down");
    assert.ok(where.inputRow.bottom <= where.window.height, "the input row is inside the window");
    assert.ok(await (await demo.input()).isDisplayed());
    // The list is the part that gives way: it scrolls, and shows its end.
    await waitFor(async () => {
      const { list } = await demo.geometry();
      return list.scrollHeight > list.clientHeight && list.scrollTop + list.clientHeight >= list.scrollHeight - 2;
    }, { message: "the list scrolled to its end" });

    const rows = await demo.rows();
    assert.equal(rows.filter((row) => row.own).length, (await backendOwnCount(tokens.demo, 1)), "demo's sample messages are mirrored");
    assert.ok(rows.filter((row) => row.own).every((row) => row.face === OWN_FACE && row.avatarRight));
    // Avatars given as a path, a path with a leading "/" and a full address all load; without one, the initial.
    const avatars = Object.fromEntries(rows.map((row) => [row.name, row.picture ?? row.initial]));
    await waitFor(async () => {
      const now = Object.fromEntries((await demo.rows()).map((row) => [row.name, row.picture ?? row.initial]));
      return now.gamemaster === true && now.Nachtfalke === true && now.kira_92 === true;
    }, { message: `the avatar pictures to load: ${JSON.stringify(avatars)}` });
    assert.equal(avatars.demo, "D");
    assert.equal(avatars["Gelöscht"], "G");
    await screenshotNow(demoApp, "drop-down open");
  });

  it("keeps the input row inside the window when the window gets shorter", async () => {
    try {
      await demoApp.setWindowRect({ width: 1280, height: 700 });
      // The page learns of the new size at its next frame.
      let where = null;
      await waitFor(async () => {
        where = await demo.geometry();
        return where.window.height === 700 && where.dropdown.bottom <= 700 && where.inputRow.bottom <= 700;
      }, { message: "the drop-down inside the 700 px window" }).catch((error) => {
        error.message += `: ${JSON.stringify(where)}`;
        throw error;
      });
      assert.ok(where.inputRow.top > where.dropdown.top + 40, "the header and the list still show above the input row");
      await screenshotNow(demoApp, "drop-down in a 700 px window");
    } finally {
      await demoApp.setWindowRect({ width: 1280, height: 800 });
      await waitFor(async () => (await demo.geometry()).window.height === 800, { message: "the window back at 800 px" });
    }
  });

  it("shows a sent shout at once as demo's own bubble, and helfer's launcher within one poll", async () => {
    firstShout = unique("Hallo aus dem Test");
    assert.equal(await demo.send(firstShout), "", "the input is emptied at once");
    const sentAt = Date.now();
    const mine = await waitFor(() => demo.rowWith(firstShout), { message: "demo's bubble" });
    assert.deepEqual(
      { own: mine.own, face: mine.face, avatarRight: mine.avatarRight, name: mine.name },
      { own: true, face: OWN_FACE, avatarRight: true, name: "demo" },
    );
    assert.equal(await demo.errorLine(), null);

    const theirs = await waitFor(() => helfer.rowWith(firstShout), {
      timeout: Math.max(1_000, sentAt + POLL_MS + POLL_SLACK_MS - Date.now()),
      message: "demo's shout in helfer's drop-down",
    });
    assert.deepEqual(
      { own: theirs.own, face: theirs.face, avatarRight: theirs.avatarRight, name: theirs.name, nameColor: theirs.nameColor },
      { own: false, face: OTHER_FACE, avatarRight: false, name: "demo", nameColor: GOLD },
    );
  });

  it("refuses a second shout at once with the wait time, and shows no bubble for it", async () => {
    // A shout straight to the backend as demo starts demo's wait afresh, whatever the earlier tests took.
    await waitFor(async () => (await devserver.api("POST", "/shoutbox", { token: tokens.demo, body: { content: unique("Vorlauf") } })).status === 201, {
      message: "the backend to take a shout from demo",
    });
    const refused = unique("Zu schnell");
    assert.equal(await demo.send(refused), "");
    const line = await waitFor(() => demo.errorLine(), { message: "the error line" });
    assert.match(line, /^Bitte warte noch [1-5]s$/);
    assert.equal(await demo.rowWith(refused), null, "no bubble for the refused shout");
    assert.ok(!(await backendContents(tokens.demo)).includes(refused));
    await screenshotNow(demoApp, "wait line");
    // The line stays through the next poll, and the refused text never shows.
    await polledSince(tokens.demo, Date.now(), 1);
    assert.equal(await demo.errorLine(), line);
    assert.equal(await demo.rowWith(refused), null);
  });

  it("lets the supporter delete a message from the control shown on hover; demo gets none", async () => {
    const revealControl = async () => {
      const row = await helfer.rowElement(firstShout);
      await helfer.hover(row);
      return waitFor(async () => (await row.findElements(By.css('button[aria-label="Nachricht löschen"]')))[0], {
        message: "the delete control on hover",
      });
    };
    let control = await revealControl();
    assert.ok(await control.isDisplayed());
    // The control sits on the bubble's top-right corner.
    const corner = await helferApp.exec(`
      const control = arguments[0].getBoundingClientRect();
      const bubble = arguments[0].closest('[data-testid="shout-bubble"]').getBoundingClientRect();
      return { dx: control.left + control.width / 2 - bubble.right, dy: control.top + control.height / 2 - bubble.top, size: control.width };
    `, control);
    assert.ok(Math.abs(corner.dx) <= 1 && Math.abs(corner.dy) <= 1 && corner.size === 16, `on the corner: ${JSON.stringify(corner)}`);
    // Only the row under the pointer shows it.
    assert.equal((await helferApp.driver.findElements(By.css(`${DROPDOWN} button[aria-label="Nachricht löschen"]`))).length, 1);
    // The window is in front since the hover; raising it again would move the pointer off the row.
    await helferApp.screenshot("delete control on hover");

    // demo, a player, gets no control, on the own message neither.
    await demo.hover(await demo.rowElement(firstShout));
    assert.equal((await demoApp.driver.findElements(By.css(`${DROPDOWN} button[aria-label="Nachricht löschen"]`))).length, 0);

    // demo's hover raised demo's window; helfer's pointer is put on the row again before the press.
    control = await revealControl();
    await control.click();
    await waitFor(async () => (await helfer.rowWith(firstShout)) === null, { message: "the message gone from helfer's list" });
    assert.ok(!(await backendContents(tokens.helfer)).includes(firstShout), "deleted on the backend");
    await waitFor(async () => (await demo.rowWith(firstShout)) === null, {
      timeout: POLL_MS + POLL_SLACK_MS,
      message: "the message gone from demo's list at its next poll",
    });
  });

  for (const [scenario, expectation] of [
    ["api-not-json-shoutbox", "unchanged"],
    ["api-wrong-shape-shoutbox", "only the one record with an id"],
  ]) {
    it(`keeps working while the list answers with ${scenario}`, async () => {
      await demo.open();
      const before = await demo.contents();
      await devserver.selectScenario(scenario);
      try {
        await polledSince(tokens.demo, Date.now(), 2);
        if (expectation === "unchanged") {
          assert.deepEqual(await demo.contents(), before);
        } else {
          // Of the wrong-shape list only the entry with a numeric id stays, with its texts missing.
          const rows = await demo.rows();
          assert.deepEqual(rows.map((row) => [row.content, row.name, row.own]), [["", "", false]]);
          assert.equal(await demo.header(), "1 Nachrichten");
        }
        assert.ok(await demo.rendered());
        await screenshotNow(demoApp, scenario);
        // The window still answers: the drop-down closes and opens again and takes text.
        await demo.close();
        await demo.open();
        const input = await demo.input();
        await input.sendKeys("noch da");
        assert.equal(await input.getAttribute("value"), "noch da");
        await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      } finally {
        await devserver.selectScenario("default");
      }
      const expected = await backendContents(tokens.demo);
      await waitFor(async () => JSON.stringify(await demo.contents()) === JSON.stringify(expected), {
        timeout: POLL_MS + POLL_SLACK_MS,
        message: "the backend's list back after the scenario",
      });
    });
  }

  it("shows the send error when the send reply is not JSON, and no bubble", async () => {
    await devserver.selectScenario("api-not-json-shoutbox-send");
    try {
      const text = unique("Kommt nicht an");
      assert.equal(await demo.send(text), "");
      await waitFor(async () => (await demo.errorLine()) === "Nachricht konnte nicht gesendet werden.", {
        message: "the send error",
      });
      assert.equal(await demo.rowWith(text), null);
      assert.ok(await demo.rendered());
    } finally {
      await devserver.selectScenario("default");
    }
  });
});

/** How many of the backend's messages the user with id `userId` sent. */
async function backendOwnCount(token, userId) {
  const { body } = await devserver.api("GET", "/shoutbox?limit=50", { token });
  return body.messages.filter((m) => m.user_id === userId).length;
}
