// What the demo gives a new user, with the real launcher: the devserver's demo clients download, unpack, get
// their realm line fixed and start, and their Minimal patch leaves the client's Wow.exe and Config.wtf alone; and
// a loopback build keeps its data apart from an installed launcher.
import assert from "node:assert/strict";
import { readFile, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, it } from "node:test";
import { DEMO_CLIENTS, DEMO_OLD_REALM, DEMO_START_LOG, ensureDemoClients } from "../../devserver/lib/demo_clients.mjs";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { harness, settings } from "../lib/env.mjs";
import { makeTempDir } from "../lib/tmp.mjs";
import { waitFor } from "../lib/wait.mjs";

const EXPECTED_REALM = { mop: () => settings.realmMop, legion: () => settings.realmLegion };

describe("the demo and the loopback builds", () => {
  // The stand-in's notice window would stay on the shared X display for the later tests.
  const app = useApp({ env: { QH_DEMO_CLIENT_NO_NOTICE: "1" } });
  // Both clients with both realm settings, each whole and then patched.
  const cases = DEMO_CLIENTS.filter(({ variant }) => variant === "full").map((entry) => ({
    entry,
    patch: DEMO_CLIENTS.find(({ client, variant }) => client === entry.client && variant === "minimal"),
  }));
  const download = async (entry, installPath) => {
    const manifestUrl = `${devserver.origin}/files/${entry.route}/manifest.json`;
    assert.equal(await app.invoke("download_client", { manifestUrl, installPath }), null);
  };

  for (const { entry, patch } of cases) {
    it(`the demo client ${entry.route} downloads, unpacks, gets its realm line fixed and starts, and its patch keeps that`, async () => {
      await ensureDemoClients({
        filesDir: harness.filesDir,
        sevenZip: path.join(path.dirname(harness.launcher), "7za"),
        origin: devserver.origin,
        clients: [entry, patch],
      });
      const installPath = await makeTempDir(`demo-${entry.client}`);
      await download(entry, installPath);

      const clientPath = path.join(installPath, "Wow.exe");
      const realmType = entry.client;
      const expected = EXPECTED_REALM[entry.client]();
      assert.deepEqual(await app.invoke("check_realmlist", { clientPath, realmType }), {
        found: true,
        value: DEMO_OLD_REALM,
        is_correct: false,
        expected,
      });
      assert.equal(await app.invoke("fix_realmlist", { clientPath, realmType }), null);
      assert.equal((await app.invoke("check_realmlist", { clientPath, realmType })).is_correct, true);

      assert.equal(await app.invoke("launch_client", { path: clientPath }), null);
      const log = await waitFor(() => readFile(path.join(installPath, DEMO_START_LOG), "utf8").catch(() => false), {
        message: `a line in ${DEMO_START_LOG}`,
      });
      const started = `Demo-Client ${entry.label} ${entry.variantLabel} gestartet: SET ${entry.key} "${expected}"`;
      assert.ok(log.trimEnd().endsWith(started), log);

      // The Minimal patch into the same folder: data only, the fixed realm line and the user's own lines stay.
      const config = path.join(installPath, "WTF", "Config.wtf");
      await writeFile(config, `${await readFile(config, "utf8")}SET gxWindow "1"\r\n`);
      const [configBefore, executableBefore] = await Promise.all([readFile(config), readFile(clientPath)]);
      await download(patch, installPath);
      for (const name of Object.keys(patch.data)) await stat(path.join(installPath, name));
      assert.deepEqual(await readFile(config), configBefore);
      assert.deepEqual(await readFile(clientPath), executableBefore);
      assert.equal((await app.invoke("check_realmlist", { clientPath, realmType })).is_correct, true);
      assert.equal(await app.invoke("launch_client", { path: clientPath }), null);
      await waitFor(
        async () => (await readFile(path.join(installPath, DEMO_START_LOG), "utf8")).trimEnd().split("\n").length === 2,
        { message: `a second line in ${DEMO_START_LOG}` },
      );
    });
  }

  it("a loopback build is not the installed launcher: its store files land in a data folder of its own", async () => {
    const cmake = await readFile(path.join(harness.root, "CMakeLists.txt"), "utf8");
    const installed = /set\(QH_IDENTIFIER "([^"]+)"/.exec(cmake)[1];
    assert.notEqual(settings.identifier, installed);

    const rid = await app.invoke("plugin:store|load", { path: "settings.json", options: { autoSave: false } });
    await app.invoke("plugin:store|set", { rid, key: "mop_path", value: "/spiele/Wow.exe" });
    await app.invoke("plugin:store|save", { rid });
    const stored = JSON.parse(await readFile(path.join(app.dataHome, settings.identifier, "settings.json"), "utf8"));
    assert.equal(stored.mop_path, "/spiele/Wow.exe");
    await assert.rejects(stat(path.join(app.dataHome, installed)), { code: "ENOENT" });
  });
});
