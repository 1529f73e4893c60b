// The access list of window main and the shell's plugins, called from the real page: refusals with their exact
// texts, the fetch scope, the sign-in token in the real keyring, notifications, the file chooser, and opening
// addresses through the desktop's handler (a recording stand-in).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";
import { mkdir, readFile, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { harness } from "../lib/env.mjs";
import { clearToken, filesHolding, lookupToken, searchItems, storeToken } from "../lib/keyring.mjs";
import { waitForNotification } from "../lib/notifications.mjs";
import { expectPicker } from "../lib/picker.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { urlRecorder } from "../lib/urlHandler.mjs";
import { waitFor } from "../lib/wait.mjs";

const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;
const OPEN_PATTERN = String.raw`^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+`;
const OPEN_REFUSAL = `Scoped command argument at position 0 was found, but failed regex validation ${OPEN_PATTERN}`;

/** The launcher's visible X windows with their names and sizes. */
function xWindows(pid) {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).toString().trim().split("\n");
  } catch {}
  return ids.filter(Boolean).map((id) => {
    const name = execFileSync("xdotool", ["getwindowname", id]).toString().trim();
    const geometry = execFileSync("xdotool", ["getwindowgeometry", id]).toString();
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(geometry);
    return { name, width: Number(width), height: Number(height) };
  });
}

/** A plain HTTP server on another loopback port that counts what reaches it. */
async function startCountingServer() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    res.writeHead(200, { "content-type": "text/plain" });
    res.end("reached");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The page asks for some things on its own at any time: signed out, the realm status (polled), the news (at
// start) and the news pictures. The tests' own requests carry a query or go elsewhere, so the page's own can be
// left out of what they count. Each launcher here starts signed out, so no signed-in poll joins them.
const PAGE_OWN_GETS = new Set(["/api/status", "/api/news"]);
const pagePoll = (r) =>
  r.method === "GET" && ((PAGE_OWN_GETS.has(r.path) && r.query === "") || r.path.startsWith("/images/"));
const signedOut = () => clearToken();
const probed = async () => (await devserver.requests()).filter((r) => !pagePoll(r));
const unprompted = async () => (await probed()).map((r) => r.path);

function wireGet(url, headers = [["accept", "application/json"]]) {
  return { method: "GET", url, headers, body: null };
}

describe("access list: what the page may not call", () => {
  const app = useApp({ setup: signedOut });

  it("window, dialog, shell and other commands outside the grants are refused, naming the full command", async () => {
    const marker = path.join(await makeTempDir("acl"), "executed");
    const cases = [
      ["plugin:window|maximize", { label: "main" }],
      ["plugin:window|unmaximize", { label: "main" }],
      ["plugin:window|toggle_maximize", { label: "main" }],
      ["plugin:window|hide", { label: "main" }],
      ["plugin:window|set_title", { label: "main", value: "Übernommen" }],
      ["plugin:window|set_size", { label: "main", value: { Logical: { width: 640, height: 480 } } }],
      ["plugin:window|set_position", { label: "main", value: { Logical: { x: 300, y: 300 } } }],
      ["plugin:window|set_fullscreen", { label: "main", value: true }],
      ["plugin:window|destroy", { label: "main" }],
      ["plugin:window|create", { options: { label: "second", url: "index.html" } }],
      ["plugin:webview|create_webview", { options: { label: "other", url: "https://example.com/" } }],
      ["plugin:dialog|message", { message: "Hallo", title: "Quintara", kind: "info" }],
      ["plugin:dialog|save", { options: { defaultPath: "/tmp/x.txt" } }],
      ["plugin:dialog|ask", { message: "Sicher?" }],
      ["plugin:dialog|confirm", { message: "Sicher?" }],
      ["plugin:shell|execute", { program: "sh", args: ["-c", `touch '${marker}'`], options: {} }],
      ["plugin:shell|spawn", { program: "sh", args: ["-c", `touch '${marker}'`], options: {} }],
      ["plugin:opener|open_path", { path: "/etc" }],
      ["plugin:fs|read_text_file", { path: "/etc/passwd" }],
      ["plugin:credentials|list", {}],
      ["plugin:Window|minimize", { label: "main" }],
      ["plugin:window|minimize ", { label: "main" }],
    ];
    for (const [cmd, payload] of cases) {
      assert.deepEqual(await app.invokeSettled(cmd, payload), { ok: false, error: refusal(cmd) }, cmd);
    }
    // Names without a plugin or a command part name no command at all.
    for (const cmd of ["plugin:window|", "plugin:|minimize", "plugin:", "plugin:window"]) {
      assert.deepEqual(await app.invokeSettled(cmd, {}), { ok: false, error: `Command ${cmd} not found` }, cmd);
    }

    // Nothing of it happened: same title, not maximized, visible at its size, one window, nothing executed.
    assert.equal(await app.invoke("plugin:window|title", { label: "main" }), "Quintara Hub");
    assert.equal(await app.invoke("plugin:window|is_maximized", { label: "main" }), false);
    assert.equal(await app.invoke("plugin:window|is_visible", { label: "main" }), true);
    assert.deepEqual(xWindows(app.pid), [{ name: "Quintara Hub", width: 1280, height: 800 }]);
    await assert.rejects(stat(marker), { code: "ENOENT" });
  });

  it("the granted read-only window queries and the event plugin answer", async () => {
    assert.equal(await app.invoke("plugin:window|is_maximized", {}), false);
    assert.equal(await app.invoke("plugin:window|is_minimized", {}), false);
    assert.deepEqual(await app.invoke("plugin:window|get_all_windows", {}), ["main"]);
    // listen, emit and delivery, then unlisten: a second emit reaches nobody.
    const delivered = await app.execAsync(
      `const done = arguments[0];
       const qh = window.__QH_INTERNALS__;
       const seen = [];
       const handler = qh.transformCallback((event) => seen.push(event));
       (async () => {
         const eventId = await qh.invoke("plugin:event|listen", { event: "e2e-ping", target: { kind: "Any" }, handler });
         await qh.invoke("plugin:event|emit", { event: "e2e-ping", payload: { n: 1 } });
         for (let i = 0; i < 100 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 50));
         await qh.invoke("plugin:event|unlisten", { event: "e2e-ping", eventId });
         await qh.invoke("plugin:event|emit", { event: "e2e-ping", payload: { n: 2 } });
         await qh.invoke("plugin:window|title", {});
         await new Promise((r) => setTimeout(r, 200));
         return { eventId, seen };
       })().then(done, (error) => done({ error: String(error) }));`,
    );
    assert.equal(delivered.error, undefined, delivered.error);
    assert.deepEqual(delivered.seen, [{ event: "e2e-ping", id: delivered.eventId, payload: { n: 1 } }]);
  });
});

describe("http fetch: the backend scope", () => {
  const app = useApp({ setup: signedOut });
  let other;
  before(async () => {
    other = await startCountingServer();
  });
  after(() => other?.close());

  it("requests to the backend origin pass with their method, headers, body and query", async () => {
    await devserver.clearRequests();
    const status = await app.invoke("plugin:http|fetch", wireGet(`${devserver.origin}/api/status?probe=e2e&x=%C3%BC`));
    assert.equal(status.status, 200);
    assert.equal(status.url, `${devserver.origin}/api/status?probe=e2e&x=%C3%BC`);
    assert.ok(status.headers.some(([name, value]) => name.toLowerCase() === "content-type" && /json/.test(value)));
    assert.equal(JSON.parse(status.body).ok, true);

    const login = await app.invoke("plugin:http|fetch", {
      method: "POST",
      url: `${devserver.origin}/api/login`,
      headers: [
        ["accept", "application/json"],
        ["content-type", "application/json"],
        ["origin", devserver.origin],
      ],
      body: JSON.stringify({ identifier: "demo", password: "demo1234", platform: "launcher" }),
    });
    assert.equal(login.status, 200);
    const reply = JSON.parse(login.body);
    assert.equal(typeof reply.data.token, "string");
    assert.notEqual(reply.data.token, "");
    assert.equal(reply.data.user.name, "demo");

    // An error status is an answer, not a failure.
    const wrong = await app.invoke("plugin:http|fetch", {
      method: "POST",
      url: `${devserver.origin}/api/login`,
      headers: [["content-type", "application/json"]],
      body: JSON.stringify({ identifier: "demo", password: "falsch", platform: "launcher" }),
    });
    assert.equal(wrong.status, 401);
    assert.equal(JSON.parse(wrong.body).message, "Benutzername oder Passwort ist falsch.");

    const seen = (await probed()).map((r) => [r.method, r.path, r.query]);
    assert.deepEqual(seen, [
      ["GET", "/api/status", "?probe=e2e&x=%C3%BC"],
      ["POST", "/api/login", ""],
      ["POST", "/api/login", ""],
    ]);
    const headers = (await probed())[1].headers;
    assert.equal(headers.origin, devserver.origin);
    assert.equal(headers["content-type"], "application/json");
  });

  it("requests outside the scope fail with the exact text and are never sent", async () => {
    const port = new URL(devserver.origin).port;
    const otherPort = new URL(other.origin).port;
    const urls = [
      `${other.origin}/probe`, // another local server, plain http
      `http://localhost:${port}/api/status`, // the backend under another host name
      `https://127.0.0.1:${port}/api/status`, // the backend host, another scheme
      `http://127.0.0.1:${port}@127.0.0.1:${otherPort}/userinfo`, // looks like the origin, is the other server
      `https://api.quintara.example/api/status`,
      `https://example.com/`,
      `ftp://127.0.0.1:${port}/api/status`,
      `file:///etc/passwd`,
      `${devserver.origin.replace("127.0.0.1", "127.0.0.2")}/api/status`,
    ];
    await devserver.clearRequests();
    for (const url of urls) {
      assert.deepEqual(
        await app.invokeSettled("plugin:http|fetch", wireGet(url)),
        { ok: false, error: `url not allowed on the configured scope: ${url}` },
        url,
      );
    }
    // The refusal comes before any request; a passing request afterwards shows the server is listening.
    assert.equal((await app.invoke("plugin:http|fetch", wireGet(`${devserver.origin}/api/status?after=scope`))).status, 200);
    assert.deepEqual(other.requests, []);
    assert.deepEqual(await unprompted(), ["/api/status"]);
    // The other server itself answers, so nothing but the scope kept the launcher away from it.
    assert.equal((await fetch(`${other.origin}/direct`)).status, 200);
  });
});

describe("credentials: the sign-in token in the keyring", () => {
  const app = useApp({ setup: signedOut });
  before(() => clearToken());
  after(() => clearToken());

  it("stores, reads, replaces and deletes the token in the Secret Service only", async () => {
    assert.equal(await app.invoke("plugin:credentials|get", {}), null);
    assert.equal(await lookupToken(), null);

    const first = `e2e-token-${randomUUID()}`;
    assert.equal(await app.invoke("plugin:credentials|set", { token: first }), null);
    assert.equal(await app.invoke("plugin:credentials|get", {}), first);
    assert.equal(await lookupToken(), first);

    const second = `e2e-token-${randomUUID()}|ü`;
    assert.equal(await app.invoke("plugin:credentials|set", { token: second }), null);
    assert.equal(await app.invoke("plugin:credentials|get", {}), second);
    const items = await searchItems();
    assert.equal(items.length, 1, "one entry, replaced in place");
    assert.equal(items[0].secret, second);
    assert.equal(items[0].attributes.account, "sign-in-token");
    assert.equal(items[0].label, "Quintara Hub sign-in token");

    // Not in any file of the launcher's profile or of the session's home (the keyring's own file is
    // encrypted), and not in the page's web storage.
    for (const token of [first, second]) {
      assert.deepEqual(await filesHolding(app.profile, token), [], "profile files");
      assert.deepEqual(await filesHolding(path.join(harness.runDir, "home"), token), [], "session home");
    }
    const storage = await app.exec(
      `const all = [];
       for (const store of [localStorage, sessionStorage])
         for (let i = 0; i < store.length; i++) all.push(store.key(i) + "=" + store.getItem(store.key(i)));
       return all;`,
    );
    assert.ok(!storage.some((entry) => entry.includes(first) || entry.includes(second)), storage.join("\n"));

    assert.equal(await app.invoke("plugin:credentials|delete", {}), null);
    assert.equal(await app.invoke("plugin:credentials|get", {}), null);
    assert.equal(await lookupToken(), null);
    assert.deepEqual(await searchItems(), []);
    // Deleting again is fine.
    assert.equal(await app.invoke("plugin:credentials|delete", {}), null);
  });

  it("a token stored outside the launcher is read; a call without a token text is refused", async () => {
    const outside = `e2e-outside-${randomUUID()}`;
    await storeToken(outside);
    assert.equal(await app.invoke("plugin:credentials|get", {}), outside);
    assert.deepEqual(await app.invokeSettled("plugin:credentials|set", {}), {
      ok: false,
      error:
        "invalid args `token` for command `plugin:credentials|set`: command plugin:credentials|set missing required key token",
    });
    assert.equal(await lookupToken(), outside);
  });
});

describe("notification: permission and notify", () => {
  const app = useApp({ setup: signedOut });

  it("permission is granted while a notification server answers, and a notification reaches it", async () => {
    assert.equal(await app.invoke("plugin:notification|is_permission_granted", {}), true);
    assert.equal(await app.invoke("plugin:notification|request_permission", {}), "granted");
    assert.equal(await app.invoke("plugin:notification|permission_state", {}), "granted");

    const title = `Neue Antwort ${randomUUID()}`;
    assert.equal(
      await app.invoke("plugin:notification|notify", { options: { title, body: "Ticket #12: Danke für die Geduld ✓" } }),
      null,
    );
    const shown = await waitForNotification((n) => n.summary === title);
    assert.equal(shown.body, "Ticket #12: Danke für die Geduld ✓");
    assert.equal(shown.app_name, "Quintara Hub");

    assert.deepEqual(await app.invokeSettled("plugin:notification|notify", { options: { body: "ohne Titel" } }), {
      ok: false,
      error: "invalid args `options` for command `plugin:notification|notify`: a notification needs a `title` text",
    });
  });
});

describe("dialog open: the file and folder pickers", () => {
  const app = useApp({ setup: signedOut });
  let dir;
  before(async () => {
    dir = await makeTempDir("picker");
    await mkdir(path.join(dir, "Spiele", "WoW MoP", "Interface"), { recursive: true });
    await writeFile(path.join(dir, "Spiele", "WoW MoP", "Wow.exe"), "");
    await writeFile(path.join(dir, "Spiele", "WoW MoP", "readme.txt"), "");
    await mkdir(path.join(dir, "Ziel Ordner"), { recursive: true });
  });

  const cases = [
    {
      name: "a program through the file picker with its filter",
      options: { multiple: false, directory: false, filters: [{ name: "WoW Programm", extensions: ["exe"] }] },
      target: () => path.join(dir, "Spiele", "WoW MoP", "Wow.exe"),
    },
    {
      name: "a folder through the folder picker",
      options: { multiple: false, directory: true, filters: [] },
      target: () => path.join(dir, "Ziel Ordner"),
    },
    {
      name: "a folder that holds files and folders",
      options: { multiple: false, directory: true, filters: [] },
      target: () => path.join(dir, "Spiele", "WoW MoP"),
    },
  ];
  for (const { name, options, target } of cases) {
    it(`resolves with the path of ${name}`, async () => {
      const picker = await expectPicker(app.pid);
      const chosen = app.invoke("plugin:dialog|open", { options });
      await picker.choose(target());
      assert.equal(await chosen, target());
    });
  }

  it("resolves with null when the chooser is cancelled, for files and folders", async () => {
    for (const directory of [false, true]) {
      const picker = await expectPicker(app.pid);
      const chosen = app.invoke("plugin:dialog|open", { options: { multiple: false, directory, filters: [] } });
      await picker.cancel();
      assert.equal(await chosen, null, `directory ${directory}`);
    }
  });

  it("rejects options of the wrong kind without opening a chooser", async () => {
    const cases = [
      [{ options: { directory: "ja" } }, "invalid dialog option `directory`: expected a boolean"],
      [{ options: { filters: {} } }, "invalid dialog option `filters`: expected a list"],
      [
        { options: { filters: [{ name: "WoW Programm" }] } },
        "invalid dialog option `filters`: each filter needs a `name` and a list of `extensions`",
      ],
    ];
    for (const [payload, error] of cases) {
      assert.deepEqual(await app.invokeSettled("plugin:dialog|open", payload), { ok: false, error }, JSON.stringify(payload));
    }
    assert.equal(xWindows(app.pid).length, 1);
  });
});

describe("shell open, opener and navigation, with a recording URL handler", () => {
  const urls = urlRecorder();
  const app = useApp({ setup: async (profile) => (await signedOut(), urls.install(profile)) });
  let seen = 0;

  /**
   * Opens a sentinel address through shell open and waits until it and every address in `expected` have reached
   * the handler (each address starts its own handler process, so they may arrive in any order). Answers the
   * addresses that arrived since the last look, the sentinel left out, sorted.
   */
  async function settle(label, expected = []) {
    const sentinel = `https://quintara.example/sentinel/${label}`;
    assert.equal(await app.invoke("plugin:shell|open", { path: sentinel }), null);
    const opened = await waitFor(
      async () => {
        const all = await urls.opened();
        const fresh = all.slice(seen);
        return [...expected, sentinel].every((url) => fresh.includes(url)) && all;
      },
      { message: `the sentinel ${sentinel} and ${expected.length} address(es) at the URL handler` },
    );
    const fresh = opened.slice(seen).filter((url) => url !== sentinel);
    seen = opened.length;
    return fresh.sort();
  }

  it("shell open hands https, http, mailto and tel addresses to the desktop's handler", async () => {
    const accepted = [
      "https://quintara.example/news/42?ref=launcher#top",
      "http://vote.example.org/site/7",
      "mailto:support@quintara.example",
      "tel:0301234567",
    ];
    for (const target of accepted) assert.equal(await app.invoke("plugin:shell|open", { path: target }), null, target);
    const opened = await urls.waitFor(accepted.length);
    assert.deepEqual([...opened].sort(), [...accepted].sort());
    seen = opened.length;
  });

  it("shell open refuses file, script and other addresses with the pattern's text", async () => {
    const refused = [
      "file:///etc/passwd",
      "/etc/passwd",
      "javascript:alert(1)",
      "data:text/html,<b>x</b>",
      "ftp://files.quintara.example/client.7z",
      "https://",
      "https://-x.example",
      "mailto:",
      "tel:+49301234567",
      " https://quintara.example",
      "HTTPS://QUINTARA.EXAMPLE",
    ];
    for (const target of refused) {
      assert.deepEqual(
        await app.invokeSettled("plugin:shell|open", { path: target }),
        { ok: false, error: OPEN_REFUSAL },
        target,
      );
    }
    assert.deepEqual(await settle("shell-refusals"), []);
  });

  it("opener open_url opens web and mail addresses and refuses others outside its scope", async () => {
    assert.equal(await app.invoke("plugin:opener|open_url", { url: "https://quintara.example/forum" }), null);
    assert.equal(await app.invoke("plugin:opener|open_url", { url: "mailto:gm@quintara.example" }), null);
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ftp://files.quintara.example/", "app://localhost/index.html"]) {
      assert.deepEqual(
        await app.invokeSettled("plugin:opener|open_url", { url }),
        { ok: false, error: `Not allowed to open url ${url}` },
        url,
      );
    }
    const opened = ["https://quintara.example/forum", "mailto:gm@quintara.example"];
    assert.deepEqual(await settle("opener", opened), opened);
  });

  it("a click on a web link in the page goes to the desktop's handler; the page stays", async () => {
    await app.exec(
      `window.__e2eMarker = "still here";
       const a = document.createElement("a");
       a.id = "e2e-link";
       a.href = "https://quintara.example/link-from-page";
       a.textContent = "Zur Website";
       a.style.cssText = "position:fixed;left:20px;top:20px;z-index:2147483647;background:#fff;color:#000;padding:8px";
       document.body.appendChild(a);`,
    );
    await app.driver.findElement(By.id("e2e-link")).click();
    assert.deepEqual(await settle("link", ["https://quintara.example/link-from-page"]), [
      "https://quintara.example/link-from-page",
    ]);
    assert.equal(await app.exec("return location.href"), "app://localhost/index.html");
    assert.equal(await app.exec("return window.__e2eMarker"), "still here");
    await app.exec(`document.getElementById("e2e-link").remove()`);
  });

  it("the page cannot navigate away from app://localhost", async () => {
    await app.exec(`window.__e2eMarker = "before navigation"`);
    await devserver.clearRequests();
    for (const target of ["https://example.com/", `${devserver.origin}/__navigation-probe`, "data:text/html,<p>x</p>"]) {
      await app.exec(`location.href = arguments[0]`, target);
      // The refusal is silent: watch the page for a while; it must stay the same document.
      const deadline = Date.now() + 1_500;
      while (Date.now() < deadline) {
        assert.equal(await app.exec("return location.href"), "app://localhost/index.html", target);
        assert.equal(await app.exec("return window.__e2eMarker"), "before navigation", target);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    assert.deepEqual(await unprompted(), []);
    // A refused navigation is not handed to the system browser either.
    assert.deepEqual(await settle("navigation"), []);
    assert.match(await app.invoke("greet", { name: "danach" }), /^Hello, danach\b/);
  });

  it("a frame of another origin gets no bridge and its messages to the shell are dropped", async () => {
    // A page from the devserver never loads into a frame.
    await writeFile(path.join(harness.filesDir, "e2e-frame.html"), "<!doctype html><p>fremd</p>");
    await devserver.clearRequests();

    const clientDir = await makeTempDir("frame-client");
    const configFile = path.join(clientDir, "WTF", "Config.wtf");
    await mkdir(path.dirname(configFile), { recursive: true });
    await writeFile(path.join(clientDir, "Wow.exe"), "");
    await writeFile(configFile, 'SET realmlist "wrong.example"\n');
    const marker = path.join(clientDir, "started");
    const script = path.join(clientDir, "client.sh");
    await writeFile(script, `#!/bin/sh\ntouch '${marker}'\n`, { mode: 0o755 });

    const messages = [];
    for (const token of ["", "__QH_PAGE_TOKEN__", "0".repeat(64), null]) {
      messages.push({ id: 1, cmd: "plugin:shell|open", token, payload: { path: "https://quintara.example/from-frame" } });
      messages.push({ id: 2, cmd: "fix_realmlist", token, payload: { clientPath: path.join(clientDir, "Wow.exe"), realmType: "mop" } });
      messages.push({ id: 3, cmd: "launch_client", token, payload: { path: script } });
    }
    await app.exec(
      `window.__e2eFrames = [];
       window.addEventListener("message", (event) => window.__e2eFrames.push(event.data));
       const frameScript = "<script>" +
         "let parentBridge; try { parentBridge = typeof parent.__QH_INTERNALS__; } catch (error) { parentBridge = error.name; }" +
         "const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qh;" +
         "let posted = 0; if (channel) for (const m of " + JSON.stringify(arguments[0]) + ") { channel.postMessage(JSON.stringify(m)); posted++; }" +
         "parent.postMessage({ origin: location.origin, bridge: typeof window.__QH_INTERNALS__, parentBridge, posted }, '*');" +
         "<\\/script>";
       const sandboxed = document.createElement("iframe");
       sandboxed.className = "e2e-frame";
       sandboxed.sandbox = "allow-scripts";
       sandboxed.srcdoc = frameScript;
       document.body.appendChild(sandboxed);
       const remote = document.createElement("iframe");
       remote.className = "e2e-frame";
       remote.src = arguments[1];
       document.body.appendChild(remote);`,
      messages,
      `${devserver.origin}/files/e2e-frame.html`,
    );
    const reports = await waitFor(() => app.exec("return window.__e2eFrames.length > 0 && window.__e2eFrames"), {
      message: "the sandboxed frame's report",
    });
    assert.deepEqual(reports, [{ origin: "null", bridge: "undefined", parentBridge: "SecurityError", posted: messages.length }]);
    await app.exec(`for (const frame of document.querySelectorAll("iframe.e2e-frame")) frame.remove();`);

    assert.deepEqual(await settle("frames"), []);
    assert.equal(await readFile(configFile, "utf8"), 'SET realmlist "wrong.example"\n');
    await assert.rejects(stat(marker), { code: "ENOENT" });
    assert.deepEqual(await unprompted(), []);
  });
});
