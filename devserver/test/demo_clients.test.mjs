import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { access, constants, mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { createDevServer } from "../lib/app.mjs";
import { DEMO_CLIENTS, DEMO_OLD_REALM, DEMO_START_LOG, ensureDemoClients } from "../lib/demo_clients.mjs";

const run = promisify(execFile);
// Debian's 7-Zip, which the build copies beside the launcher as 7za.
const SEVEN_ZIP = process.env.QH_TEST_7ZA || "7zz";

let dir;
let filesDir;
let server;
let origin;
let firstRun;

before(async () => {
  dir = await mkdtemp(path.join(tmpdir(), "qh-demo-clients-"));
  filesDir = path.join(dir, "files");
  server = createDevServer({ filesDir });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  // A folder that a killed run left half made.
  await mkdir(path.join(filesDir, "clients", "mop", "5.4.8", ".full.making-x", "tree"), { recursive: true });
  firstRun = await ensureDemoClients({ filesDir, sevenZip: SEVEN_ZIP, origin });
});

after(async () => {
  server.closeAllConnections?.();
  await new Promise((resolve) => server.close(resolve));
  await rm(dir, { recursive: true, force: true });
});

async function get(url) {
  const res = await fetch(url);
  return { status: res.status, body: Buffer.from(await res.arrayBuffer()) };
}

describe("the demo's game clients", () => {
  it("are made for both clients and both variants at the routes of the download dialog", async () => {
    assert.deepEqual(firstRun, [
      "clients/mop/5.4.8/full",
      "clients/mop/5.4.8/minimal",
      "clients/legion/7.3.5/full",
      "clients/legion/7.3.5/minimal",
    ]);
    assert.deepEqual(await readdir(path.join(filesDir, "clients", "mop", "5.4.8")), ["full", "minimal"]);
  });

  for (const entry of DEMO_CLIENTS) {
    it(`${entry.route}: the served parts unpack to a client with Wow.exe and an old realm line`, async () => {
      const manifestAnswer = await get(`${origin}/files/${entry.route}/manifest.json`);
      assert.equal(manifestAnswer.status, 200);
      const manifest = JSON.parse(manifestAnswer.body.toString("utf8"));
      assert.equal(manifest.baseUrl, `${origin}/files/${entry.route}/`);
      assert.equal(manifest.archive, manifest.parts[0]);
      assert.ok(manifest.parts.length >= 3, `${manifest.parts.length} parts`);

      const download = path.join(dir, "download", entry.route);
      await mkdir(download, { recursive: true });
      const bodies = [];
      for (const name of manifest.parts) {
        const part = await get(manifest.baseUrl + name);
        assert.equal(part.status, 200, name);
        await writeFile(path.join(download, name), part.body);
        bodies.push(part.body);
      }
      const whole = Buffer.concat(bodies);
      assert.equal(whole.length, manifest.totalBytes);
      assert.ok(whole.length > 2 * 1024 * 1024 && whole.length < 10 * 1024 * 1024, `${whole.length} bytes`);

      // The parts joined are one valid archive that holds the client.
      const joined = path.join(download, "joined.7z");
      await writeFile(joined, whole);
      const { stdout: listing } = await run(SEVEN_ZIP, ["l", "-slt", joined]);
      const listed = [...listing.matchAll(/^Path = (.+)$/gm)].map((m) => m[1]);
      for (const name of ["Wow.exe", "WTF/Config.wtf"]) assert.ok(listed.includes(name), `${name} in ${listed}`);

      // Unpacked from its first volume, as the launcher does, the stand-in starts and notes the start.
      const installed = path.join(dir, "installed", entry.route);
      await run(SEVEN_ZIP, ["x", path.join(download, manifest.archive), `-o${installed}`, "-y"]);
      const config = await readFile(path.join(installed, "WTF", "Config.wtf"), "utf8");
      assert.match(config.split("\r\n")[0], new RegExp(`^SET ${entry.key} "${DEMO_OLD_REALM.replace(/\./g, "\\.")}"$`));
      await access(path.join(installed, "Wow.exe"), constants.X_OK);
      const { stdout } = await run(path.join(installed, "Wow.exe"), [], { env: { PATH: "/usr/bin:/bin", QH_DEMO_CLIENT_NO_NOTICE: "1" } });
      const log = await readFile(path.join(installed, DEMO_START_LOG), "utf8");
      assert.equal(log, stdout);
      assert.match(log, new RegExp(`Demo-Client ${entry.label} ${entry.variantLabel} gestartet: SET ${entry.key} `));
    });
  }

  it("are kept by later starts, which only point the manifests at the server's origin", async () => {
    const part = path.join(filesDir, "clients", "legion", "7.3.5", "full", "client.7z.001");
    const before = await stat(part);
    const made = await ensureDemoClients({ filesDir, sevenZip: "/nonexistent/7za", origin: "http://127.0.0.1:1" });
    assert.deepEqual(made, []);
    const afterwards = await stat(part);
    assert.deepEqual([afterwards.ino, afterwards.mtimeMs], [before.ino, before.mtimeMs]);
    const manifest = JSON.parse(await readFile(path.join(path.dirname(part), "manifest.json"), "utf8"));
    assert.equal(manifest.baseUrl, "http://127.0.0.1:1/files/clients/legion/7.3.5/full/");
    await ensureDemoClients({ filesDir, sevenZip: "/nonexistent/7za", origin });
  });
});
