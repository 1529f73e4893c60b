// The player's road in the real launcher against the devserver, signed in: set the client's executable through
// the native file chooser, have its realm line checked and fixed, start it; download a client (a real
// multi-part 7z archive from the file server), cancel midway, restart the launcher, resume, and find the
// installed client stored and ready to play. Screenshots of every dialog state go to the artifacts folder.
import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { App } from "../lib/app.mjs";
import { clientStarts, CLIENT_EXECUTABLE, makeClientFixture } from "../lib/clientFixture.mjs";
import { devserver } from "../lib/devserver.mjs";
import { settings } from "../lib/env.mjs";
import { clearToken, storeToken } from "../lib/keyring.mjs";
import { expectPicker, screenshotScreen } from "../lib/picker.mjs";
import { waitFor } from "../lib/wait.mjs";

const STEM = "client-road";
const WAIT = 30_000;

function xpathLiteral(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat("${text.replaceAll('"', '", \'"\', "')}")`;
}

/** An element of `tag` whose whole text (spaces normalised) is `text`. */
const withText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${xpathLiteral(text)}]`);
/** Any element whose own text contains `text`. */
const containing = (text) => By.xpath(`//*[text()[contains(., ${xpathLiteral(text)})]]`);

describe("the client road", () => {
  const app = new App();
  let client; // the client on the file server
  let storeDir; // the launcher's data folder (its store files)
  let pickedExe; // the executable chosen in the settings dialog
  let installDir; // the folder chosen in the download dialog

  const driver = () => app.driver;
  const find = async (locator, timeout = WAIT) => {
    const element = await driver().wait(until.elementLocated(locator), timeout);
    await driver().wait(until.elementIsVisible(element), timeout);
    return element;
  };
  const press = async (locator) => (await find(locator)).click();
  const gone = (locator, timeout = WAIT) =>
    waitFor(async () => (await driver().findElements(locator)).length === 0, { timeout, message: `${locator} to go` });
  const dialog = (title) => find(By.xpath(`//*[@role="dialog"][.//h2[normalize-space(.)=${xpathLiteral(title)}]]`));
  const shot = (name) => app.screenshot(name);
  const readStore = async (name) => JSON.parse(await readFile(path.join(storeDir, name), "utf8").catch(() => "{}"));
  const playButton = (label) => find(withText("button", label));

  /** Presses the picker button `button` and chooses `target` in the file chooser it opens. */
  async function choose(button, target, shotName) {
    const picker = await expectPicker(app.pid);
    await press(button);
    await picker.window();
    await screenshotScreen(`${STEM}-${shotName}`);
    await picker.choose(target);
  }

  /** Starts signed in: a token of the sample account "demo", stored where the launcher reads it at start. */
  async function signInToken() {
    const res = await fetch(`${devserver.origin}/__backend/token`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ user: "demo" }),
    });
    assert.equal(res.status, 200);
    await storeToken((await res.json()).token);
  }

  async function startApp() {
    await app.start({ label: STEM, profile: app.profile ?? undefined, env: { QH_CONSOLE_TO_STDOUT: "1" } });
    storeDir = path.join(app.dataHome, settings.identifier);
    // Signed in: the portal with its launch bar.
    await playButton("MoP Spielen");
  }

  before(async () => {
    await devserver.selectScenario("default");
    // Large enough that the slow file server takes about 12 s, so the test can act while it runs.
    client = await makeClientFixture({
      volumeBytes: 2 * 1024 * 1024,
      dataFiles: { "Data/common 1.MPQ": 6 * 1024 * 1024, "Data/common 2.MPQ": 4 * 1024 * 1024, "Data/deDE/locale-deDE.MPQ": 2 * 1024 * 1024 },
    });
    await signInToken();
    await startApp();
    // The client the user already has, in a folder of the user's home.
    pickedExe = path.join(app.profile, "home", "Spiele", "Vorhandener Client", CLIENT_EXECUTABLE);
    await mkdir(path.dirname(pickedExe), { recursive: true });
    await writeFile(pickedExe, await readFile(path.join(client.sourceDir, CLIENT_EXECUTABLE)), { mode: 0o755 });
    installDir = path.join(app.profile, "home", "Spiele", "MoP Download");
    await mkdir(installDir, { recursive: true });
  }, { timeout: 120_000 });

  after(async () => {
    if (app.driver) await shot("end").catch(() => {});
    await app.quit();
    await clearToken();
    await devserver.selectScenario("default");
  }, { timeout: 30_000 });

  it("settings: the executable chosen in the file chooser is saved, its missing realm line found and fixed", async () => {
    await press(By.css('footer button[aria-label="Einstellungen"]'));
    await dialog("Einstellungen");
    const field = await find(By.id(await (await find(withText("label", "🐼 Mists of Pandaria – Client Pfad"))).getAttribute("for")));
    // The fields and buttons wait for the read of settings.json.
    await driver().wait(until.elementIsEnabled(field), WAIT);
    await shot("settings-open");

    await choose(By.css('button[aria-label="MoP Client wählen"]'), pickedExe, "file-chooser");
    await waitFor(async () => (await field.getAttribute("value")) === pickedExe, { message: "the chosen path in the MoP field" });
    await shot("settings-picked");

    await press(withText("button", "Speichern"));
    await find(withText("button", "Gespeichert! ✓"));
    // Only the field the user changed is written.
    assert.deepEqual(await readStore("settings.json"), { mop_path: pickedExe });
    await find(withText("span", "Nicht gefunden"));
    const fix = await find(withText("button", `Auf ${settings.realmMop} setzen`));
    await shot("settings-saved-not-found");

    await fix.click();
    await find(withText("span", `Realmlist korrekt (${settings.realmMop})`));
    await gone(withText("button", `Auf ${settings.realmMop} setzen`));
    assert.equal(
      await readFile(path.join(path.dirname(pickedExe), "WTF", "Config.wtf"), "utf8"),
      `SET realmlist "${settings.realmMop}"`,
    );
    await find(withText("button", "Speichern")); // the saved label went back after its 2 s
    await shot("settings-fixed");

    await press(By.css('[role="dialog"] button[aria-label="Dialog schließen"]'));
    await gone(By.css('[role="dialog"]'));
  });

  it("play starts the chosen client", async () => {
    const play = await playButton("MoP Spielen");
    await waitFor(async () => (await play.getAttribute("data-dimmed")) === "false", { message: "MoP Spielen to be bright" });
    assert.deepEqual(await clientStarts(path.dirname(pickedExe)), []);
    await play.click();
    await waitFor(async () => (await clientStarts(path.dirname(pickedExe))).length === 1, {
      message: "the client to record its start",
    });
    await shot("launch-bar-played");
  });

  it("download: choose a folder, start, see the parts arrive, cancel midway, close and see the resume notice", async () => {
    await devserver.selectScenario("files-slow");
    await press(By.css('footer button[title="Client herunterladen"]'));
    await dialog("Client herunterladen");
    assert.equal(await (await find(withText("button", "Mists of Pandaria"))).getAttribute("aria-pressed"), "true");
    assert.equal(await (await find(withText("button", "Komplett (Vollinstallation)"))).getAttribute("aria-pressed"), "true");
    const start = await find(withText("button", "Download starten"));
    assert.equal(await start.isEnabled(), false, "no folder yet: start is disabled");
    await shot("download-setup");

    await choose(By.css('button[aria-label="Ordner wählen"]'), installDir, "folder-chooser");
    const folder = await find(By.css('input[aria-label="Zielordner"]'));
    await waitFor(async () => (await folder.getAttribute("value")) === installDir, { message: "the chosen folder" });
    assert.equal(await start.isEnabled(), true);
    await shot("download-folder-chosen");

    await start.click();
    // Midway: the second part is arriving. What the progress view shows is read in one go, then cancelled.
    await find(containing(`Teil 2 von ${client.parts.length}: ${client.parts[1]}`), WAIT);
    const view = await app.exec(
      `const dialog = document.querySelector('[role="dialog"]');
       return { spans: [...dialog.querySelectorAll("span")].map((s) => s.textContent), text: dialog.textContent };`,
    );
    await shot("download-progress");
    await press(withText("button", "Download abbrechen"));

    assert.ok(view.spans.includes("Mists of Pandaria") && view.spans.includes("Komplett"), `heading in ${view.text}`);
    assert.ok(view.spans.some((text) => /^\d+ MB \/ \d+ MB$/.test(text)), `sizes in ${JSON.stringify(view.spans)}`);
    assert.ok(view.spans.some((text) => /^(\d+\.\d MB\/s|—)$/.test(text)), `speed in ${JSON.stringify(view.spans)}`);
    assert.ok(view.spans.some((text) => /^ETA: (\d+(s|min)|\d+\.\dh|—)$/.test(text)), `ETA in ${JSON.stringify(view.spans)}`);
    await find(withText("span", "Abgebrochen — Fortschritt bleibt erhalten"));
    await gone(withText("button", "Download abbrechen"));
    const barWidth = await app.exec(`return document.querySelector('[data-testid="download-bar"]').style.width`);
    const percent = parseFloat(barWidth);
    assert.ok(percent > 0 && percent < 100, `the bar stops midway (${barWidth})`);
    await shot("download-cancelled");
    assert.deepEqual((await readStore("download_state.json")).active_download, {
      manifestUrl: client.manifestUrl,
      installPath: installDir,
      client: "mop",
      variant: "full",
    });
    const partFiles = await client.partFileSizes(installDir);
    assert.ok(partFiles[0] === client.partSizes[0] && partFiles.at(-1) === 0, `part files kept midway: ${partFiles}`);

    await press(withText("button", "Schließen"));
    await gone(By.css('[role="dialog"]'));
    await find(withText("p", "Unvollständiger Download gefunden (MoP)."));
    await find(withText("button", "Fortsetzen"));
    await find(withText("button", "Verwerfen"));
    await shot("resume-notice");

    // A cancelled download hands over no path: the settings keep the client chosen before.
    assert.deepEqual(await readStore("settings.json"), { mop_path: pickedExe });
    assert.ok((await readStore("download_state.json")).active_download);
  });

  it("after a restart the notice is back; resuming reaches the end and the installed client is stored and bright", async () => {
    await app.quit();
    await devserver.selectScenario("default");
    await startApp();
    await find(withText("p", "Unvollständiger Download gefunden (MoP)."));
    await shot("restart-resume-notice");

    await press(withText("button", "Fortsetzen"));
    await dialog("Client herunterladen");
    await find(withText("span", "Fertig installiert!"), 60_000);
    await find(withText("span", "Mists of Pandaria"));
    const bar = await app.exec(
      `const bar = document.querySelector('[data-testid="download-bar"]'); return [bar.style.width, getComputedStyle(bar).backgroundColor];`,
    );
    assert.deepEqual(bar, ["100%", "rgb(74, 222, 128)"]);
    await shot("download-done");

    await client.assertInstalled(installDir);
    const installedExe = path.join(installDir, CLIENT_EXECUTABLE);
    await waitFor(async () => (await readStore("settings.json")).mop_path === installedExe, {
      message: `mop_path to become ${installedExe}`,
    });
    await waitFor(async () => !("active_download" in (await readStore("download_state.json"))), {
      message: "active_download to be removed",
    });

    await press(withText("button", "Schließen"));
    await gone(By.css('[role="dialog"]'));
    await gone(withText("p", "Unvollständiger Download gefunden (MoP)."));
    // Opened again after the finished download, the dialog offers a new one.
    await press(By.css('footer button[title="Client herunterladen"]'));
    await dialog("Client herunterladen");
    await find(withText("button", "Download starten"));
    await press(By.css('[role="dialog"] button[aria-label="Dialog schließen"]'));
    await gone(By.css('[role="dialog"]'));
    const play = await playButton("MoP Spielen");
    await waitFor(async () => (await play.getAttribute("data-dimmed")) === "false", { message: "MoP Spielen to be bright" });
    await play.click();
    await waitFor(async () => (await clientStarts(installDir)).length === 1, { message: "the installed client to start" });
    assert.equal((await clientStarts(path.dirname(pickedExe))).length, 1, "the earlier client did not start again");
    await shot("launch-bar-installed");
  });

  it("a download into the MoP folder asks first; a failed fix and a failed start say why; a folder as path is named", async () => {
    // Legion into the folder that holds the stored MoP client: the question names MoP, and nothing is written.
    await press(By.css('footer button[title="Client herunterladen"]'));
    await dialog("Client herunterladen");
    await press(withText("button", "Legion"));
    await choose(By.css('button[aria-label="Ordner wählen"]'), installDir, "folder-chooser-mop-folder");
    const folder = await find(By.css('input[aria-label="Zielordner"]'));
    await waitFor(async () => (await folder.getAttribute("value")) === installDir, { message: "the chosen folder" });
    await press(withText("button", "Download starten"));
    const question = await find(By.css('[role="alertdialog"][aria-label="Ordner des anderen Clients"] span'));
    const installedExe = path.join(installDir, CLIENT_EXECUTABLE);
    assert.equal(
      await question.getText(),
      `In diesem Ordner liegt der MoP-Client (${installedExe}). Ein Download von Legion hierhin überschreibt seine Dateien.`,
    );
    await find(withText("button", "Trotzdem herunterladen"));
    await shot("download-other-client-folder");
    assert.ok(!("active_download" in (await readStore("download_state.json"))));
    // Choosing MoP, whose folder it is, takes the question away.
    await press(withText("button", "Mists of Pandaria"));
    await gone(By.css('[role="alertdialog"]'));
    await find(withText("button", "Download starten"));
    await press(By.css('[role="dialog"] button[aria-label="Dialog schließen"]'));
    await gone(By.css('[role="dialog"]'));

    // A Legion path below a file: the fix cannot make its WTF folder and says so under the row.
    const notAFolder = path.join(app.profile, "home", "Spiele", "keine Mappe");
    await writeFile(notAFolder, "");
    const folderPath = path.dirname(pickedExe);
    await press(By.css('footer button[aria-label="Einstellungen"]'));
    await dialog("Einstellungen");
    const field = await find(By.id(await (await find(withText("label", "⚔️ Legion – Client Pfad"))).getAttribute("for")));
    await driver().wait(until.elementIsEnabled(field), WAIT);
    await field.sendKeys(path.join(notAFolder, "Legion", CLIENT_EXECUTABLE));
    await press(withText("button", "Speichern"));
    await press(withText("button", `Auf ${settings.realmLegion} setzen`));
    const fixFailure = await find(By.css('[role="dialog"] [role="alert"]'));
    assert.equal(await fixFailure.getText(), "Not a directory (os error 20)");
    await shot("settings-fix-failed");

    // The folder of a client typed where the executable belongs: the settings say so once it is saved.
    await field.clear();
    await field.sendKeys(folderPath);
    await press(withText("button", "Speichern"));
    await find(withText("span", "Dieser Pfad ist ein Ordner, keine Datei. Bitte die Wow.exe darin wählen."));
    // Its realm fix writes a Config.wtf beside the folder, so that the button turns bright.
    await press(withText("button", `Auf ${settings.realmLegion} setzen`));
    await find(withText("span", `Realmlist korrekt (${settings.realmLegion})`));
    await shot("settings-folder-path");
    await press(By.css('[role="dialog"] button[aria-label="Dialog schließen"]'));
    await gone(By.css('[role="dialog"]'));

    // "Spielen" then fails, and the bar shows why above the button.
    const play = await playButton("Legion Spielen");
    await waitFor(async () => (await play.getAttribute("data-dimmed")) === "false", { message: "Legion Spielen to be bright" });
    await play.click();
    const startFailure = await find(By.css('footer [role="alert"]'));
    assert.equal(await startFailure.getText(), `Konnte '${folderPath}' nicht starten: Permission denied (os error 13)`);
    await shot("launch-bar-start-failed");
    assert.equal((await clientStarts(folderPath)).length, 1, "nothing started in the folder");
    await gone(By.css('footer [role="alert"]'), 15_000);
  });
});
