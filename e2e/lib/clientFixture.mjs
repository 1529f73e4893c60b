// A game client for the devserver's file server, made at test time: a small client tree (Wow.exe is a shell
// script that records each start next to itself), packed by the real 7-Zip into a multi-part 7z archive, and the
// manifest that lists the parts, under the files folder at the route the launcher's download dialog asks for.
//
//   const client = await makeClientFixture();          // /files/clients/mop/5.4.8/full/manifest.json
//   await app.invoke("download_client", { manifestUrl: client.manifestUrl, installPath });
//   await client.assertInstalled(installPath);
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createReadStream } from "node:fs";
import { access, constants, mkdir, readdir, readFile, rename, rm, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { manifestFor, packVolumes, writeManifest, writeRandomFile } from "../../devserver/lib/client_archive.mjs";
import { devserver } from "./devserver.mjs";
import { settings } from "./env.mjs";
import { makeTempDir } from "./tmp.mjs";

const MiB = 1024 * 1024;

/** The route of the MoP full client below /files/, as the download dialog builds its manifest URL. */
export const MOP_FULL_ROUTE = "clients/mop/5.4.8/full";
/** The client's executable inside the tree and the file its script appends a line to on each start. */
export const CLIENT_EXECUTABLE = "Wow.exe";
export const START_MARKER = "Wow.started";

const EXECUTABLE_SCRIPT = `#!/bin/sh
# Test client: records each start (process id and time) next to itself, then ends.
echo "$$ $(date +%s%N)" >> "$(dirname "$0")/${START_MARKER}"
`;

function sha256(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

async function fileSha256(file) {
  const hash = createHash("sha256");
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest("hex");
}

async function listFiles(root, relative = "") {
  const out = [];
  for (const entry of await readdir(path.join(root, relative), { withFileTypes: true })) {
    const child = relative === "" ? entry.name : `${relative}/${entry.name}`;
    if (entry.isDirectory()) out.push(...(await listFiles(root, child)));
    else out.push(child);
  }
  return out.sort();
}

/**
 * Makes the client and publishes it. Replaces whatever an earlier fixture left at the same route.
 * @param {{route?: string, volumeBytes?: number, dataFiles?: Record<string, number>, realmlist?: string}} [options]
 *   dataFiles: relative path -> size of random bytes; realmlist: the host in WTF/Config.wtf (default: the MoP
 *   realm the test build expects, so that the installed client passes the realm check).
 */
export async function makeClientFixture({
  route = MOP_FULL_ROUTE,
  volumeBytes = MiB,
  dataFiles = { "Data/common 1.MPQ": 2.5 * MiB, "Data/deDE/locale-deDE.MPQ": 1.5 * MiB },
  realmlist = settings.realmMop,
} = {}) {
  const work = await makeTempDir("client-fixture");
  const sourceDir = path.join(work, "client");
  const contents = {
    [CLIENT_EXECUTABLE]: { bytes: Buffer.from(EXECUTABLE_SCRIPT), mode: 0o755 },
    "WTF/Config.wtf": { bytes: Buffer.from(`SET realmlist "${realmlist}"\r\nSET locale "deDE"\r\n`) },
    "Interface/AddOns/Liesmich ü.txt": { bytes: Buffer.from("Grüße aus dem Testclient.\n") },
  };
  const files = {};
  for (const [relative, { bytes, mode }] of Object.entries(contents)) {
    const file = path.join(sourceDir, relative);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, bytes, { mode: mode ?? 0o644 });
    files[relative] = { size: bytes.length, sha256: sha256(bytes) };
  }
  for (const [relative, size] of Object.entries(dataFiles)) {
    const file = path.join(sourceDir, relative);
    files[relative] = { size: Math.round(size), sha256: await writeRandomFile(file, Math.round(size)) };
  }

  const packDir = path.join(work, "packed");
  const topLevel = [...new Set(Object.keys(files).map((relative) => relative.split("/")[0]))].sort();
  const parts = await packVolumes({ sevenZip: "7zz", sourceDir, entries: topLevel, outDir: packDir, volumeBytes });
  assert.ok(parts.length >= 2, `7zz made ${parts.length} volume(s); the fixture needs a multi-part archive`);

  const servedDir = path.join(devserver.filesDir, ...route.split("/"));
  await rm(servedDir, { recursive: true, force: true });
  await mkdir(servedDir, { recursive: true });
  const partSizes = [];
  for (const name of parts) {
    await rename(path.join(packDir, name), path.join(servedDir, name)); // one file system: the run's folder
    partSizes.push((await stat(path.join(servedDir, name))).size);
  }
  const totalBytes = partSizes.reduce((sum, size) => sum + size, 0);
  const manifest = manifestFor({ baseUrl: `${devserver.origin}/files/${route}/`, parts, totalBytes });
  await writeManifest(servedDir, manifest);

  return {
    route,
    manifest,
    manifestUrl: `${devserver.origin}/files/${route}/manifest.json`,
    /** Where the parts lie on the file server's disk. */
    servedDir,
    sourceDir,
    parts,
    partSizes,
    totalBytes,
    /** relative path -> {size, sha256} of every file in the client. */
    files,
    /** The URL path of part `name` as the request log shows it. */
    partPath: (name) => `/files/${route}/${name}`,
    manifestPath: `/files/${route}/manifest.json`,

    /** Asserts that `installDir` holds exactly the client's files, byte for byte, and no `_dl_tmp`. */
    async assertInstalled(installDir, { allowExtra = [START_MARKER] } = {}) {
      const found = (await listFiles(installDir)).filter((relative) => !allowExtra.includes(relative));
      assert.deepEqual(found, Object.keys(files).sort(), `files in ${installDir}`);
      for (const [relative, expected] of Object.entries(files)) {
        const file = path.join(installDir, relative);
        assert.equal((await stat(file)).size, expected.size, `size of ${relative}`);
        assert.equal(await fileSha256(file), expected.sha256, `bytes of ${relative}`);
      }
      await access(path.join(installDir, CLIENT_EXECUTABLE), constants.X_OK);
      await assert.rejects(stat(path.join(installDir, "_dl_tmp")), { code: "ENOENT" }, "_dl_tmp is removed");
    },

    /** The sizes of the part files in `<installDir>/_dl_tmp` (0 for a missing one), in manifest order. */
    async partFileSizes(installDir) {
      return Promise.all(
        parts.map((name) =>
          stat(path.join(installDir, "_dl_tmp", name)).then((info) => info.size, () => 0),
        ),
      );
    },

    /** Whether the part file `<installDir>/_dl_tmp/<name>` holds the first bytes of the served part. */
    async partFileIsPrefix(installDir, name) {
      const [have, served] = await Promise.all([
        readFile(path.join(installDir, "_dl_tmp", name)),
        readFile(path.join(servedDir, name)),
      ]);
      return have.length <= served.length && have.equals(served.subarray(0, have.length));
    },
  };
}

/** The lines the test client wrote on its starts in `folder` (empty when it never started). */
export async function clientStarts(folder) {
  const text = await readFile(path.join(folder, START_MARKER), "utf8").catch(() => "");
  return text.split("\n").filter(Boolean);
}
