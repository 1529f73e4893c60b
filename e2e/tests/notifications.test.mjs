// Support notifications in the real app against the devserver: signed in as demo with an open ticket, a staff
// answer that arrives between two polls is counted by the bell, raised as a desktop notification on the session
// bus and heard (the page's audio element plays to its end, and the run's audio sink receives it); the web view
// lets the page start a sound without a user gesture; the bell's panel leads to the ticket view. A store file
// that is no JSON is replaced at the first poll; after a restart on the same profile the answer that came while
// the launcher was closed is announced once and nothing is announced twice; a list reply that is no JSON
// announces nothing and leaves the window working.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { App, useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { settings } from "../lib/env.mjs";
import { clearToken } from "../lib/keyring.mjs";
import { readNotifications, setServerCapabilities, waitForNotification } from "../lib/notifications.mjs";
import { signInAs } from "../lib/signin.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

const STEM = "notifications";
const POLL_MS = 25_000;
// One poll interval plus what a busy machine adds: the request, the reply and the page's update.
const WITHIN_ONE_POLL = POLL_MS + 15_000;
const BELL = 'button[aria-label="Benachrichtigungen"]';
const PANEL = '[role="dialog"][aria-label="Benachrichtigungen"]';
const ANSWER_TITLE = "Antwort auf dein Ticket";

const unique = (text) => `${text} ${randomBytes(3).toString("hex")}`;

/**
 * Records what reaches the run's audio sink (harness/session.sh) as raw 16-bit stereo samples; stop() ends the
 * recording and answers the loudest sample as a share of full scale.
 */
async function recordSink() {
  const file = path.join(await makeTempDir("sink"), "sink.raw");
  const recorder = spawn(
    "parecord",
    [`--device=${process.env.QH_E2E_AUDIO_SINK}.monitor`, "--raw", "--format=s16le", "--rate=44100", "--channels=2", file],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  let errors = "";
  recorder.stderr.on("data", (chunk) => (errors += chunk));
  const exited = once(recorder, "exit");
  return {
    async stop() {
      recorder.kill("SIGINT");
      await exited;
      const samples = await readFile(file).catch(() => Buffer.alloc(0));
      assert.ok(samples.length > 0, `nothing was recorded from the audio sink: ${errors}`);
      let peak = 0;
      for (let i = 0; i + 1 < samples.length; i += 2) peak = Math.max(peak, Math.abs(samples.readInt16LE(i)));
      return peak / 32768;
    },
  };
}

// Installed in the page before the answer can arrive: records every console error line and every sound that
// starts playing, with what its element reports while it plays.
const PROBES = `
  if (window.__probes) return;
  window.__probes = { errors: [], sounds: [] };
  const error = console.error.bind(console);
  console.error = (...parts) => {
    window.__probes.errors.push(parts.map(String).join(' '));
    error(...parts);
  };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    const sound = { src: this.src, volume: this.volume, started: false, refused: null, ended: false, playedUntil: 0 };
    window.__probes.sounds.push(sound);
    this.addEventListener('timeupdate', () => { sound.playedUntil = Math.max(sound.playedUntil, this.currentTime); });
    this.addEventListener('ended', () => { sound.ended = true; });
    this.addEventListener('error', () => { sound.refused = 'media error ' + (this.error && this.error.code); });
    const started = play.call(this);
    started.then(() => { sound.started = true; }, (reason) => { sound.refused = String(reason); });
    return started;
  };
`;

describe("support notifications", () => {
  const app = new App();
  let demo; // {id, token}: the token the test acts with as demo
  let launcherToken; // the token the launcher was started with
  let ticket; // demo's open ticket
  let storeFile; // the launcher's support store file for demo
  let staffToken;

  const driver = () => app.driver;
  const probes = () => app.exec("return window.__probes");
  const badge = () =>
    app.exec(`return document.querySelector('${BELL} [data-testid="notification-badge"]')?.textContent ?? null`);
  const visible = (css, message) =>
    waitFor(
      async () => {
        for (const element of await driver().findElements(By.css(css))) if (await element.isDisplayed()) return element;
        return null;
      },
      { timeout: 20_000, message },
    );
  const readStore = async () => JSON.parse(await readFile(storeFile, "utf8"));
  const answersSoFar = async () => (await readNotifications()).filter((n) => n.summary === ANSWER_TITLE);

  /** GET /api/support-chats requests of the launcher since `since` (a time in ms). */
  async function listPolls(since) {
    const requests = await devserver.requests();
    return requests.filter(
      (r) =>
        r.method === "GET" && r.path === "/api/support-chats" && r.time >= since &&
        r.headers.authorization === `Bearer ${launcherToken}`,
    ).length;
  }

  async function staffAnswer(message) {
    const reply = await devserver.api("POST", `/support-chats/${ticket.id}/messages`, { token: staffToken, body: { message } });
    assert.ok(reply.status >= 200 && reply.status < 300, `the staff answer was refused: ${JSON.stringify(reply)}`);
  }

  async function startLauncher(setup) {
    await app.start({
      label: STEM,
      profile: app.profile ?? undefined,
      setup: async (profile) => {
        launcherToken = await signInAs("demo");
        await setup?.(profile);
      },
    });
    storeFile = path.join(app.dataHome, settings.identifier, `support_notify_${demo.id}.json`);
    await visible(BELL, "the bell in the user bar");
    await app.exec(PROBES);
  }

  before(async () => {
    await devserver.resetBackend();
    await devserver.selectScenario("default");
    demo = { token: await devserver.tokenFor("demo") };
    const me = await devserver.api("GET", "/me", { token: demo.token });
    demo.id = me.body.user.id;
    staffToken = await devserver.tokenFor("helfer");
    const created = await devserver.api("POST", "/support-chats", { token: demo.token, body: { subject: unique("Kein Ton im Launcher") } });
    assert.ok(created.body?.id, `no ticket was created: ${JSON.stringify(created)}`);
    ticket = created.body;
  }, { timeout: 30_000 });

  after(async () => {
    await app.quit();
    await devserver.selectScenario("default");
  }, { timeout: 30_000 });

  it("announces a staff answer within one poll: the bell counts it, the desktop gets it, the sound plays", async () => {
    // The store file from an earlier run is damaged: it must not stop the notifier, and the first poll replaces it.
    await startLauncher(async ({ env }) => {
      const folder = path.join(env.XDG_DATA_HOME, settings.identifier);
      await mkdir(folder, { recursive: true });
      await writeFile(path.join(folder, `support_notify_${demo.id}.json`), "{ kaputt");
    });
    const primed = await waitFor(
      async () => {
        const seen = (await readStore().catch(() => null))?.support_last_seen;
        return seen && String(ticket.id) in seen ? seen : null;
      },
      { timeout: WITHIN_ONE_POLL, message: "the first poll to write the seen map" },
    );
    assert.equal(primed[String(ticket.id)], null, "the new ticket has no message yet");
    const folder = await readdir(path.dirname(storeFile));
    assert.ok(folder.some((name) => name.startsWith(`support_notify_${demo.id}.json.corrupt-`)), `the damaged file is kept aside: ${folder}`);
    assert.equal(await badge(), null, "the first poll only records");
    const before = (await answersSoFar()).length;

    const sink = await recordSink();
    const message = unique("Bitte den Client neu installieren.");
    await staffAnswer(message);
    await waitFor(async () => (await badge()) === "1", { timeout: WITHIN_ONE_POLL, message: "the bell to count the answer" });

    const raised = await waitFor(async () => {
      const answers = await answersSoFar();
      return answers.length > before ? answers.slice(before) : null;
    }, { message: "the desktop notification" });
    assert.deepEqual(raised.map((n) => [n.summary, n.body]), [[ANSWER_TITLE, ticket.subject]]);
    assert.equal(raised[0].app_name, "Quintara Hub");

    const sounds = await waitFor(
      async () => {
        const { sounds } = await probes();
        return sounds.length > 0 && sounds.every((s) => s.ended || s.refused) ? sounds : null;
      },
      { timeout: 20_000, message: "the sound to play to its end" },
    );
    assert.equal(sounds.length, 1);
    assert.equal(sounds[0].refused, null, "the web view played the sound");
    assert.equal(sounds[0].started, true);
    assert.ok(sounds[0].ended && sounds[0].playedUntil > 0, `the sound played: ${JSON.stringify(sounds[0])}`);
    assert.match(sounds[0].src, /^blob:/);
    assert.equal(sounds[0].volume, 0.6);
    const peak = await sink.stop();
    assert.ok(peak > 0.05, `the sound reached the audio sink (loudest sample ${peak.toFixed(3)} of full scale)`);
    assert.deepEqual((await probes()).errors.filter((line) => /notify/i.test(line)), []);
    const look = await app.exec(`
      const rect = (e) => e.getBoundingClientRect().toJSON();
      const bell = document.querySelector('${BELL}');
      const badge = bell.querySelector('[data-testid="notification-badge"]');
      return { bell: rect(bell), badge: rect(badge), icon: getComputedStyle(bell).color, fill: getComputedStyle(badge).backgroundColor };
    `);
    assert.deepEqual([look.bell.width, look.bell.height], [34, 34]);
    assert.equal(look.badge.top, look.bell.top - 3, "the badge sits 3 px above the bell");
    assert.equal(look.badge.right, look.bell.right + 3, "and 3 px right of it");
    assert.equal(look.badge.height, 14);
    assert.equal(look.icon, "rgb(74, 222, 128)");
    assert.equal(look.fill, "rgb(74, 222, 128)");
    await app.screenshot("bell-counts-the-answer");
  });

  it("lets the page start a sound long after any user gesture", async () => {
    // The notifier plays from its poll; the web view must not demand a gesture for that.
    const outcome = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const url = URL.createObjectURL(await (await fetch('/sounds/new-ticket.wav')).blob());
        await new Promise((resolve) => setTimeout(resolve, 3000));
        const player = new Audio(url);
        player.volume = 0.6;
        try {
          await player.play();
          player.pause();
          return 'played';
        } catch (error) {
          return String(error);
        }
      })().then(done, (error) => done(String(error)));
    `);
    assert.equal(outcome, "played");
  });

  it("lists the answer in the bell's panel, laid out under the bell, and opens the ticket view from it", async () => {
    await (await visible(BELL, "the bell")).click();
    const panel = await visible(PANEL, "the bell's panel");
    const layout = await app.exec(`
      const rect = (e) => e.getBoundingClientRect().toJSON();
      const panel = document.querySelector('${PANEL}');
      const rows = [...panel.querySelectorAll('li button')].map((row) => ({
        text: [...row.querySelectorAll('span')].map((s) => s.textContent),
        icon: row.querySelector('svg').getAttribute('class'),
      }));
      const style = getComputedStyle(panel);
      return {
        bell: rect(document.querySelector('${BELL}')),
        panel: rect(panel),
        fill: style.backgroundColor,
        border: style.borderTopColor,
        radius: style.borderTopLeftRadius,
        heading: panel.querySelector('h3').textContent,
        rows,
      };
    `);
    assert.equal(layout.panel.width, 300);
    assert.equal(Math.round(layout.panel.right), Math.round(layout.bell.right), "the panel's right edge on the bell's");
    assert.equal(Math.round(layout.panel.top - layout.bell.bottom), 4, "4 px below the bell");
    assert.equal(layout.fill, "rgb(13, 13, 16)");
    assert.equal(layout.border, "rgb(42, 42, 53)");
    assert.equal(layout.radius, "8px");
    assert.equal(layout.heading, "Benachrichtigungen");
    assert.equal(layout.rows.length, 1);
    assert.equal(layout.rows[0].text[1], "Antwort von Support");
    assert.equal(layout.rows[0].text[2], ticket.subject);
    assert.equal(layout.rows[0].text[3], "jetzt");
    assert.match(layout.rows[0].icon, /message-circle/);
    await app.screenshot("bell-panel");

    await (await panel.findElement(By.css("li button"))).click();
    await waitFor(async () => (await app.exec("return document.querySelector('main')?.dataset.view")) === "Support", {
      message: "the support view",
    });
    assert.equal(await app.exec(`return document.querySelector('${PANEL}')`), null, "the panel closed");
    assert.equal(await badge(), null, "the support view resets the count");
    // Grey again once its colour transition has run.
    await waitFor(
      async () => (await app.exec(`return getComputedStyle(document.querySelector('${BELL}')).color`)) === "rgb(119, 119, 119)",
      { message: "the bell to turn grey" },
    );
    await app.screenshot("support-view-bell-grey");
  });

  it("after a restart announces the answer that came while it was closed, once, and nothing twice", async () => {
    await app.quit();
    const before = (await answersSoFar()).length;
    await staffAnswer(unique("Hat es geklappt?"));
    const started = Date.now();
    await startLauncher();

    await waitFor(async () => (await badge()) === "1", { timeout: WITHIN_ONE_POLL, message: "the bell to count the closed-time answer" });
    await waitFor(async () => (await answersSoFar()).length > before, { message: "its desktop notification" });
    // The timer's first poll starts only once the first poll after the start has been applied.
    await waitFor(async () => (await listPolls(started)) >= 2, { timeout: WITHIN_ONE_POLL, message: "the second poll" });
    assert.equal((await answersSoFar()).length, before + 1, "each answer is announced once");
    assert.equal(await badge(), "1");
    const seen = (await readStore()).support_last_seen;
    const detail = await devserver.api("GET", `/support-chats/${ticket.id}`, { token: demo.token });
    assert.equal(seen[String(ticket.id)], detail.body.messages.at(-1).id, "the map holds the newest message");
    await app.screenshot("after-restart");
  });

  it("announces nothing for a list reply that is no JSON, writes its console line and keeps the window working", async () => {
    const before = (await readNotifications()).length;
    const seenBefore = (await readStore()).support_last_seen;
    const polled = Date.now();
    await devserver.selectScenario("api-not-json-support-list");
    try {
      await staffAnswer(unique("Noch da?"));
      await waitFor(
        async () => (await probes()).errors.some((line) => line.startsWith("Support notify poll failed: SyntaxError")),
        { timeout: WITHIN_ONE_POLL, message: 'the console line "Support notify poll failed:"' },
      );
      assert.ok((await listPolls(polled)) >= 1);
      assert.equal((await readNotifications()).length, before, "nothing is announced");
      assert.equal(await badge(), "1", "nothing is counted");
      assert.deepEqual((await readStore()).support_last_seen, seenBefore, "nothing is saved");
      await (await visible(BELL, "the bell")).click();
      await visible(PANEL, "the bell's panel");
      await app.screenshot("after-bad-reply");
    } finally {
      await devserver.selectScenario("default");
    }
  });
});

describe("notification bodies are text", () => {
  const app = useApp({ label: `${STEM}-text`, setup: () => clearToken() });
  // A ticket subject as someone might write it: as markup it would be a link and an image from another host.
  const HOSTILE = '<a href="https://evil.example/">Klick</a> & <img src="https://evil.example/t.png"/>';
  const ESCAPED =
    "&lt;a href=&quot;https://evil.example/&quot;&gt;Klick&lt;/a&gt; &amp; &lt;img src=&quot;https://evil.example/t.png&quot;/&gt;";

  after(() => setServerCapabilities(null));

  for (const { server, capabilities, body } of [
    { server: "reads markup", capabilities: ["body", "body-markup", "body-hyperlinks", "body-images"], body: ESCAPED },
    { server: "shows plain text", capabilities: ["body", "actions", "persistence"], body: HOSTILE },
  ]) {
    it(`a server that ${server} receives the body so that it shows as written; the summary stays as it is`, async () => {
      await setServerCapabilities(capabilities);
      const title = unique("Neue Antwort von <b>Kira</b> &");
      assert.equal(await app.invoke("plugin:notification|notify", { options: { title, body: HOSTILE } }), null);
      const shown = await waitForNotification((n) => n.summary === title);
      assert.equal(shown.body, body);
      assert.equal(shown.app_name, "Quintara Hub");
    });
  }
});
