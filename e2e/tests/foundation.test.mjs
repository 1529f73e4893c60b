// The real launcher under Xvfb: window main, the embedded files, the command interface over the page's IPC.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, readFile, readlink, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, it } from "node:test";
import { useApp } from "../lib/app.mjs";
import { harness, settings } from "../lib/env.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

/** The X window of a process, its size as the X server has it. */
function xWindowSize(pid) {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).toString().trim().split("\n");
  assert.equal(ids.length, 1, `expected one visible window, found ${ids.length}`);
  const geometry = execFileSync("xdotool", ["getwindowgeometry", ids[0]]).toString();
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(geometry);
  return { id: ids[0], width: Number(width), height: Number(height) };
}

async function makeClient({ config } = {}) {
  const dir = await makeTempDir("client");
  const exe = path.join(dir, "client", "Wow.exe");
  await mkdir(path.dirname(exe), { recursive: true });
  await writeFile(exe, "");
  const configFile = path.join(dir, "client", "WTF", "Config.wtf");
  if (config !== undefined) {
    await mkdir(path.dirname(configFile), { recursive: true });
    await writeFile(configFile, config);
  }
  return { exe, configFile };
}

describe("window main", () => {
  const app = useApp();

  it("opens at 1280 x 800", async () => {
    const rect = await app.windowRect();
    assert.deepEqual([rect.width, rect.height], [1280, 800]);
    const x = xWindowSize(app.pid);
    assert.deepEqual([x.width, x.height], [1280, 800]);
    assert.deepEqual(await app.exec("return [innerWidth, innerHeight]"), [1280, 800]);
  });

  it("refuses to shrink below 1100 x 700 when asked through WebDriver", async () => {
    const taken = await app.setWindowRect({ width: 800, height: 500 });
    assert.deepEqual([taken.width, taken.height], [1100, 700]);
    const x = xWindowSize(app.pid);
    assert.deepEqual([x.width, x.height], [1100, 700]);
  });

  it("refuses to shrink below 1100 x 700 when the X window is resized", async () => {
    await app.setWindowRect({ width: 1200, height: 760 });
    const { id } = xWindowSize(app.pid);
    execFileSync("xdotool", ["windowsize", "--sync", id, "900", "600"]);
    await waitFor(async () => {
      const rect = await app.windowRect();
      return rect.width === 1100 && rect.height === 700;
    }, { timeout: 5_000, message: "the window to settle at its minimum size" });
    const x = xWindowSize(app.pid);
    assert.deepEqual([x.width, x.height], [1100, 700]);
  });

  it("can be made larger than its minimum again", async () => {
    const taken = await app.setWindowRect({ width: 1200, height: 750 });
    assert.deepEqual([taken.width, taken.height], [1200, 750]);
    await app.setWindowRect({ width: 1280, height: 800 });
  });

  it("takes a screenshot of a page at rest, the size of the page", async () => {
    // Nothing on the sign-in screen moves after a second: the view draws no frame of its own.
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    const png = await readFile(await app.screenshot("at-rest"));
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    const size = [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.deepEqual(size, await app.exec("return [innerWidth, innerHeight]"));
  });
});

describe("embedded files", () => {
  const app = useApp();

  it("the start page is the embedded index.html", async () => {
    assert.equal(await app.exec("return location.href"), "app://localhost/index.html");
    assert.equal(await app.exec("return document.contentType"), "text/html");
  });

  it("the start page has its language, viewport, module script, style sheet and one empty #root", async () => {
    const page = await app.execAsync(
      `const done = arguments[0];
       fetch("/index.html").then((res) => res.text()).then((html) => {
         const doc = new DOMParser().parseFromString(html, "text/html");
         const scripts = [...doc.querySelectorAll("script")];
         const sheets = [...doc.querySelectorAll('link[rel="stylesheet"]')];
         const root = doc.querySelectorAll("#root");
         done({
           lang: doc.documentElement.lang,
           viewport: doc.querySelector('meta[name="viewport"]')?.content,
           scripts: scripts.map((s) => ({ type: s.type, crossOrigin: s.crossOrigin, src: s.getAttribute("src") })),
           sheets: sheets.map((l) => ({ crossOrigin: l.crossOrigin, href: l.getAttribute("href") })),
           roots: root.length,
           rootEmpty: root.length === 1 && root[0].childNodes.length === 0,
         });
       }, (error) => done({ error: String(error) }));`,
    );
    assert.equal(page.lang, "en");
    assert.match(page.viewport, /width=device-width/);
    assert.match(page.viewport, /initial-scale=1/);
    assert.equal(page.scripts.length, 1);
    assert.equal(page.scripts[0].type, "module");
    assert.equal(page.scripts[0].crossOrigin, "anonymous");
    assert.match(page.scripts[0].src, /^\/assets\/.+\.js$/);
    assert.equal(page.sheets.length, 1);
    assert.equal(page.sheets[0].crossOrigin, "anonymous");
    assert.match(page.sheets[0].href, /^\/assets\/.+\.css$/);
    assert.equal(page.roots, 1);
    assert.equal(page.rootEmpty, true);
  });

  it('"/", the empty path and unknown paths all serve the start page as text/html', async () => {
    const start = await app.pageFetch("/index.html", { text: true });
    assert.equal(start.status, 200);
    assert.match(start.text, /<div id="root"><\/div>/);
    for (const url of ["/", "app://localhost", "/some/unknown", "/some/unknown/", "/assets/missing.js", "/sounds"]) {
      const got = await app.pageFetch(url, { text: true });
      assert.equal(got.status, 200, url);
      assert.match(String(got.contentType), /^text\/html/, `content type of ${url}`);
      assert.equal(got.text, start.text, `body of ${url}`);
    }
  });

  it("script, style sheet and sound are served byte for byte with fitting content types", async () => {
    const [script, sheet] = await app.exec(
      `return [document.querySelector('script[type="module"]').getAttribute("src"),
               document.querySelector('link[rel="stylesheet"]').getAttribute("href")]`,
    );
    const dist = path.join(path.dirname(harness.launcher), "ui-dist");
    const cases = [
      { url: script, type: /^(text|application)\/javascript/ },
      { url: sheet, type: /^text\/css/ },
      { url: "/sounds/new-ticket.wav", type: /^audio\// },
    ];
    for (const { url, type } of cases) {
      const expected = createHash("sha256").update(await readFile(path.join(dist, url))).digest("hex");
      const got = await app.pageFetch(url);
      assert.equal(got.status, 200, url);
      assert.match(String(got.contentType), type, `content type of ${url}`);
      assert.equal(got.sha256, expected, `bytes of ${url}`);
    }
  });

  it("the web view can play the sound as served (4.0 s)", async () => {
    // The page plays it from the bytes it fetched, typed as served.
    const outcome = await app.execAsync(
      `const done = arguments[0];
       (async () => {
         const res = await fetch("/sounds/new-ticket.wav");
         const blob = new Blob([await res.arrayBuffer()], { type: res.headers.get("content-type") || "" });
         const audio = new Audio(URL.createObjectURL(blob));
         audio.volume = 0;
         return await new Promise((resolve) => {
           audio.addEventListener("loadedmetadata", () => resolve({ duration: audio.duration }));
           audio.addEventListener("error", () => resolve({ error: audio.error && audio.error.code }));
           setTimeout(() => resolve({ error: "no metadata within 10 s" }), 10000);
         });
       })().then(done, (error) => done({ error: String(error) }));`,
    );
    assert.equal(outcome.error, undefined, `media error ${outcome.error}`);
    assert.ok(Math.abs(outcome.duration - 4.0) < 0.05, `duration ${outcome.duration}`);
  });
});

describe("realm check and fix from the page", () => {
  const app = useApp();
  const profiles = [
    { realmType: "mop", key: "realmlist", expected: () => settings.realmMop, old: () => settings.realmLogonOld },
    { realmType: "legion", key: "portal", expected: () => settings.realmLegion, old: () => settings.realmLegionOld },
  ];

  for (const profile of profiles) {
    it(`${profile.realmType}: a wrong host is found, fixed, and then correct`, async () => {
      const { exe, configFile } = await makeClient({ config: `SET ${profile.key} "wrong.example"\r\n` });
      const args = { clientPath: exe, realmType: profile.realmType };

      assert.equal(
        await app.invokeJsonText("check_realmlist", args),
        `{"found":true,"value":"wrong.example","is_correct":false,"expected":"${profile.expected()}"}`,
      );

      assert.equal(await app.invoke("fix_realmlist", args), null);
      assert.equal(await readFile(configFile, "utf8"), `SET ${profile.key} "${profile.expected()}"`);

      const after = await app.invoke("check_realmlist", args);
      assert.deepEqual(after, { found: true, value: profile.expected(), is_correct: true, expected: profile.expected() });
    });

    it(`${profile.realmType}: the earlier host counts as correct`, async () => {
      const { exe } = await makeClient({ config: `SET ${profile.key} "${profile.old()}"\n` });
      const check = await app.invoke("check_realmlist", { clientPath: exe, realmType: profile.realmType });
      assert.deepEqual(check, { found: true, value: profile.old(), is_correct: true, expected: profile.expected() });
    });
  }

  it("without a WTF folder the check finds nothing and the fix creates the file", async () => {
    const { exe, configFile } = await makeClient();
    const args = { clientPath: exe, realmType: "mop" };
    assert.equal(
      await app.invokeJsonText("check_realmlist", args),
      `{"found":false,"value":null,"is_correct":false,"expected":"${settings.realmMop}"}`,
    );
    assert.equal(await app.invoke("fix_realmlist", args), null);
    assert.equal(await readFile(configFile, "utf8"), `SET realmlist "${settings.realmMop}"`);
  });
});

describe("command interface answers", () => {
  const app = useApp();

  it("greet addresses the name", async () => {
    const greeting = await app.invoke("greet", { name: "Ada" });
    assert.match(greeting, /^Hello, Ada\b/);
    assert.doesNotMatch(greeting, /\n/);
  });

  it("cancel_download resolves with null with or without an argument object", async () => {
    assert.equal(await app.invoke("cancel_download"), null);
    assert.equal(await app.invoke("cancel_download", {}), null);
    assert.equal(await app.invoke("cancel_download", { unrelated: 1 }), null);
  });

  it("rejects calls that cannot run with the exact texts", async () => {
    const missingPath = path.join(await makeTempDir("missing"), "no-such-client");
    const folder = await makeTempDir("folder");
    const cases = [
      ["nope", {}, "Command nope not found"],
      ["Greet", { name: "x" }, "Command Greet not found"],
      ["greet ", { name: "x" }, "Command greet  not found"],
      ["launch_client2", { path: "/bin/true" }, "Command launch_client2 not found"],
      [
        "check_realmlist",
        { clientPath: "/tmp/client/Wow.exe" },
        "invalid args `realmType` for command `check_realmlist`: command check_realmlist missing required key realmType",
      ],
      [
        "check_realmlist",
        {},
        "invalid args `clientPath` for command `check_realmlist`: command check_realmlist missing required key clientPath",
      ],
      [
        "fix_realmlist",
        { clientPath: "/tmp/client/Wow.exe" },
        "invalid args `realmType` for command `fix_realmlist`: command fix_realmlist missing required key realmType",
      ],
      [
        "launch_client",
        { path: 42 },
        "invalid args `path` for command `launch_client`: invalid type: integer `42`, expected a string",
      ],
      [
        "greet",
        { name: 5 },
        "invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string",
      ],
      [
        "download_client",
        { manifestUrl: `${harness.devserver}/files/manifest.json` },
        "invalid args `installPath` for command `download_client`: command download_client missing required key installPath",
      ],
      ["check_realmlist", { clientPath: "", realmType: "mop" }, "Ungültiger Client-Pfad"],
      ["fix_realmlist", { clientPath: "/", realmType: "mop" }, "Ungültiger Client-Pfad"],
      [
        "launch_client",
        { path: missingPath },
        `Konnte '${missingPath}' nicht starten: No such file or directory (os error 2)`,
      ],
      ["launch_client", { path: folder }, `Konnte '${folder}' nicht starten: Permission denied (os error 13)`],
    ];
    for (const [cmd, payload, text] of cases) {
      const outcome = await app.invokeSettled(cmd, payload);
      assert.deepEqual(outcome, { ok: false, error: text }, `${cmd} ${JSON.stringify(payload)}`);
    }
  });

  it("rejects a raw-bytes payload for a command that reads keys", async () => {
    await assert.rejects(app.invokeBytes("check_realmlist", [1, 2, 3]), {
      message:
        "invalid args `clientPath` for command `check_realmlist`: command check_realmlist expected a value for key clientPath but the IPC call used a bytes payload",
    });
  });
});

describe("malformed IPC from the page", () => {
  const app = useApp();

  it("is dropped: nothing runs, no file is touched, and the app still answers", async () => {
    const { exe, configFile } = await makeClient({ config: 'SET realmlist "wrong.example"\n' });
    const markerDir = await makeTempDir("marker");
    const marker = path.join(markerDir, "started");
    const script = path.join(markerDir, "client.sh");
    await writeFile(script, `#!/bin/sh\ntouch '${marker}'\n`, { mode: 0o755 });
    const configBefore = await stat(configFile);
    const fix = { clientPath: exe, realmType: "mop" };

    // Sent straight to the message handler, past the page's invoke: none carries the shell's token.
    const messages = [
      "not json",
      "",
      "{}",
      "[]",
      "42",
      "null",
      '{"id": 1}',
      JSON.stringify({ id: 2, cmd: "greet", payload: { name: "x" } }),
      JSON.stringify({ id: 3, cmd: "fix_realmlist", payload: fix }),
      JSON.stringify({ id: 4, cmd: "fix_realmlist", token: "forged", payload: fix }),
      JSON.stringify({ id: 5, cmd: "launch_client", token: "", payload: { path: script } }),
      JSON.stringify({ id: "six", cmd: 6, token: null, payload: [] }),
      "{".repeat(100_000),
      "x".repeat(4 << 20),
    ];
    const posted = await app.exec(
      `const handler = window.webkit.messageHandlers.qh;
       let posted = 0;
       for (const message of arguments[0]) { handler.postMessage(message); posted++; }
       for (const value of [{ id: 7, cmd: "greet" }, 42, null, [1, 2], true]) { handler.postMessage(value); posted++; }
       return posted;`,
      messages,
    );
    assert.equal(posted, messages.length + 5);

    assert.match(await app.invoke("greet", { name: "after" }), /^Hello, after\b/);
    assert.ok(await app.isRunning());
    await new Promise((resolve) => setTimeout(resolve, 500));
    const configAfter = await stat(configFile);
    assert.equal(await readFile(configFile, "utf8"), 'SET realmlist "wrong.example"\n');
    assert.equal(configAfter.mtimeMs, configBefore.mtimeMs);
    await assert.rejects(stat(marker), { code: "ENOENT" });
  });

  it("a message without the page's token cannot settle one of the page's own calls", async () => {
    // Ahead of each message of the page's own script, messages without its token name the same id.
    const outcome = await app.execAsync(
      `const done = arguments[0];
       const handler = window.webkit.messageHandlers.qh;
       const post = handler.postMessage;
       let forged = 0;
       handler.postMessage = function (text) {
         const { id } = JSON.parse(text);
         for (const message of [{ id }, { id, token: "forged" }, { id, cmd: "", token: "" }, { id, cmd: 5 }]) {
           post.call(handler, JSON.stringify(message));
           forged++;
         }
         post.call(handler, text);
       };
       window.__QH_INTERNALS__.invoke("greet", { name: "forged" })
         .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))
         .then((result) => { delete handler.postMessage; done({ ...result, forged }); });`,
    );
    assert.ok(outcome.forged >= 4, `forged messages posted: ${outcome.forged}`);
    assert.equal(outcome.ok, true, outcome.error);
    assert.match(outcome.value, /^Hello, forged\b/);
  });

  it("payloads of the wrong kind and a huge payload are answered, and the app keeps running", async () => {
    for (const payload of [[1, 2], "text", 7, null]) {
      const outcome = await app.invokeSettled("check_realmlist", payload);
      assert.equal(outcome.ok, false, `payload ${JSON.stringify(payload)}`);
      assert.equal(typeof outcome.error, "string");
    }
    const huge = await app.execAsync(
      `const done = arguments[0];
       window.__QH_INTERNALS__.invoke("greet", { name: "y".repeat(8 << 20) })
         .then((value) => done({ ok: true, length: value.length }), (error) => done({ ok: false, error: String(error).slice(0, 200) }));`,
    );
    assert.equal(typeof huge.ok, "boolean");
    assert.match(await app.invoke("greet", { name: "still" }), /^Hello, still\b/);
  });
});

describe("launch_client", () => {
  const app = useApp();

  it("starts a real program detached: null at once, no arguments, same working directory, no zombie", async () => {
    const dir = await makeTempDir("launch");
    const log = path.join(dir, "starts.log");
    const script = path.join(dir, "client.sh");
    await writeFile(script, `#!/bin/sh\necho "$$ $# $(pwd)" >> '${log}'\n`, { mode: 0o755 });

    assert.equal(await app.invoke("launch_client", { path: script }), null);
    assert.equal(await app.invoke("launch_client", { path: script }), null);

    const lines = await waitFor(async () => {
      const text = await readFile(log, "utf8").catch(() => "");
      const found = text.split("\n").filter(Boolean);
      return found.length === 2 && found;
    }, { message: "two client starts in the log" });
    const launcherCwd = await readlink(`/proc/${app.pid}/cwd`);
    const pids = lines.map((line) => {
      const [pid, argc, ...cwd] = line.split(" ");
      assert.equal(argc, "0", "the client gets no arguments");
      assert.equal(cwd.join(" "), launcherCwd, "the client inherits the launcher's working directory");
      return Number(pid);
    });
    assert.notEqual(pids[0], pids[1]);

    // Once the clients have ended, nothing of them is left: no zombie under the launcher or anywhere.
    for (const pid of pids) {
      await waitFor(async () => {
        const text = await readFile(`/proc/${pid}/stat`, "utf8").catch(() => null);
        return text === null;
      }, { timeout: 10_000, message: `client ${pid} to be gone (a zombie stays visible in /proc)` });
    }
    assert.ok(await app.isRunning());
  });
});
