// Packing a game client tree the way the client file server publishes it: a stored (uncompressed) 7z archive
// cut into volumes NAME.7z.001, .002, ... and the manifest that lists them for the launcher's download.
import { execFile } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdir, open, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const SLICE_BYTES = 16 * 1024 * 1024;

/** Writes `size` random bytes to `file` in slices (large sizes stay out of memory); answers their SHA-256. */
export async function writeRandomFile(file, size) {
  const hash = createHash("sha256");
  await mkdir(path.dirname(file), { recursive: true });
  const handle = await open(file, "w", 0o644);
  try {
    for (let written = 0; written < size; ) {
      const slice = randomBytes(Math.min(SLICE_BYTES, size - written));
      await handle.write(slice);
      hash.update(slice);
      written += slice.length;
    }
  } finally {
    await handle.close();
  }
  return hash.digest("hex");
}

/**
 * Packs the top-level entries `entries` of `sourceDir` with the 7-Zip program `sevenZip` into volumes of
 * `volumeBytes` in `outDir` (which must not hold an earlier archive of the same name). Stored (-mx0), so that
 * the parts are as large as the client. Answers the volume names in order.
 */
export async function packVolumes({ sevenZip, sourceDir, entries, outDir, volumeBytes, name = "client.7z" }) {
  await mkdir(outDir, { recursive: true });
  await run(sevenZip, ["a", "-bd", "-y", "-mx0", `-v${volumeBytes}b`, path.join(outDir, name), ...entries], {
    cwd: sourceDir,
  });
  const volume = new RegExp(`^${name.replace(/[.]/g, "\\.")}\\.\\d{3}$`);
  return (await readdir(outDir)).filter((file) => volume.test(file)).sort();
}

/** The manifest of a download whose parts `parts` (the first one is the archive) lie at `baseUrl`. */
export function manifestFor({ baseUrl, parts, totalBytes }) {
  return { totalBytes, baseUrl, archive: parts[0], parts };
}

/** The text of a manifest.json file. */
export function manifestText(manifest) {
  return JSON.stringify(manifest, null, 2) + "\n";
}

/** Writes `manifest` as the manifest.json of `dir`. */
export async function writeManifest(dir, manifest) {
  await writeFile(path.join(dir, "manifest.json"), manifestText(manifest));
}
