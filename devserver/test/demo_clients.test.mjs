import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { access, constants, mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { createDevServer } from "../lib/app.mjs";
import { DEMO_CLIENTS, DEMO_OLD_REALM, DEMO_START_LOG, demoClientFiles, ensureDemoClients } from "../lib/demo_clients.mjs";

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

const archives = new Map();

/** The served parts of `entry`, fetched once: its manifest, the parts' folder, their bytes joined and that file. */
async function fetchArchive(entry) {
  if (!archives.has(entry.route)) archives.set(entry.route, fetchParts(entry));
  return archives.get(entry.route);
}

async function fetchParts(entry) {
  const manifestAnswer = await get(`${origin}/files/${entry.route}/manifest.json`);
  assert.equal(manifestAnswer.status, 200);
  const manifest = JSON.parse(manifestAnswer.body.toString("utf8"));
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
  const joined = path.join(download, "joined.7z");
  await writeFile(joined, whole);
  return { manifest, download, whole, joined };
}

/** The files (not folders) an archive holds, sorted. */
async function listFiles(archive) {
  const { stdout } = await run(SEVEN_ZIP, ["l", "-slt", archive]);
  // The entries follow the archive's own block after a line of dashes; a folder's attributes start with D.
  const entries = stdout.split(/^-{10}$/m)[1].split(/\n(?=Path = )/);
  return entries
    .filter((block) => /^Path = /m.test(block) && !/^Attributes = D/m.test(block))
    .map((block) => /^Path = (.+)$/m.exec(block)[1])
    .sort();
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
    it(`${entry.route}: the served parts join to one archive of exactly the files of its variant`, async () => {
      const { manifest, whole, joined } = await fetchArchive(entry);
      assert.equal(manifest.baseUrl, `${origin}/files/${entry.route}/`);
      assert.equal(manifest.archive, manifest.parts[0]);
      assert.ok(manifest.parts.length >= 3, `${manifest.parts.length} parts`);
      assert.equal(whole.length, manifest.totalBytes);
      assert.ok(whole.length > 2 * 1024 * 1024 && whole.length < 10 * 1024 * 1024, `${whole.length} bytes`);
      const files = await listFiles(joined);
      assert.deepEqual(files, demoClientFiles(entry));
      if (entry.variant === "full") for (const name of ["Wow.exe", "WTF/Config.wtf"]) assert.ok(files.includes(name), name);
      // A patch for the user's own client: data files only.
      else assert.ok(files.every((name) => name.startsWith("Data/")), `${files}`);
    });
  }

  for (const entry of DEMO_CLIENTS.filter(({ variant }) => variant === "full")) {
    it(`${entry.route}: unpacked, the stand-in starts and notes the start, with an old realm line`, async () => {
      const { manifest, download } = await fetchArchive(entry);
      // Unpacked from its first volume, as the launcher does.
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

  for (const entry of DEMO_CLIENTS.filter(({ variant }) => variant === "minimal")) {
    it(`${entry.route}: unpacked into a client's folder, leaves its executable and the user's Config.wtf alone`, async () => {
      const full = DEMO_CLIENTS.find(({ client, variant }) => client === entry.client && variant === "full");
      const client = path.join(dir, "patched", entry.route);
      const fullArchive = await fetchArchive(full);
      await run(SEVEN_ZIP, ["x", path.join(fullArchive.download, fullArchive.manifest.archive), `-o${client}`, "-y"]);
      const config = path.join(client, "WTF", "Config.wtf");
      const own = `SET ${entry.key} "realm.quintara.test"\r\nSET locale "deDE"\r\nSET gxWindow "1"\r\n`;
      await writeFile(config, own);
      const executable = await readFile(path.join(client, "Wow.exe"));

      const patch = await fetchArchive(entry);
      await run(SEVEN_ZIP, ["x", path.join(patch.download, patch.manifest.archive), `-o${client}`, "-y"]);
      assert.equal(await readFile(config, "utf8"), own);
      assert.deepEqual(await readFile(path.join(client, "Wow.exe")), executable);
      for (const name of Object.keys(entry.data)) await access(path.join(client, name));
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

  it("a client made with other files than its variant holds now is made again at the next start", async () => {
    const entry = DEMO_CLIENTS.find(({ route }) => route === "clients/mop/5.4.8/minimal");
    const record = path.join(filesDir, ...entry.route.split("/"), "demo-client.json");
    const { parts, totalBytes } = JSON.parse(await readFile(record, "utf8"));
    // The record of an earlier demo, whose patch carried Wow.exe and Config.wtf.
    await writeFile(record, JSON.stringify({ parts, totalBytes }) + "\n");
    assert.deepEqual(await ensureDemoClients({ filesDir, sevenZip: SEVEN_ZIP, origin, clients: [entry] }), [entry.route]);
    assert.deepEqual(await ensureDemoClients({ filesDir, sevenZip: SEVEN_ZIP, origin, clients: [entry] }), []);
    archives.delete(entry.route);
    assert.deepEqual(await listFiles((await fetchArchive(entry)).joined), demoClientFiles(entry));
  });
});
