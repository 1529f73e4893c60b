// What the demo gives a new user, with the real launcher: the devserver's demo clients download, unpack, get
// their realm line fixed and start; and a loopback build keeps its data apart from an installed launcher.
import assert from "node:assert/strict";
import { readFile, stat } from "node:fs/promises";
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
  // Both clients, both variants, both realm settings.
  const cases = DEMO_CLIENTS.filter(
    ({ client, variant }) => `${client} ${variant}` === "mop full" || `${client} ${variant}` === "legion minimal",
  );

  for (const entry of cases) {
    it(`the demo client ${entry.route} downloads, unpacks, gets its realm line fixed and starts`, async () => {
      await ensureDemoClients({
        filesDir: harness.filesDir,
        sevenZip: path.join(path.dirname(harness.launcher), "7za"),
        origin: devserver.origin,
        clients: [entry],
      });
      const installPath = await makeTempDir(`demo-${entry.client}-${entry.variant}`);
      const manifestUrl = `${devserver.origin}/files/${entry.route}/manifest.json`;
      assert.equal(await app.invoke("download_client", { manifestUrl, installPath }), null);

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
