// The demo's game clients: for each client and variant of the download dialog, a small client tree packed into a
// multi-part archive at the route the dialog asks for. "Komplett" is a whole client (a Wow.exe stand-in that
// notes its starts, a Config.wtf whose realm line names a host the launcher corrects, random filler); "Minimal"
// is a patch for a client the user has: data files only, so that unpacking it into a client's folder leaves the
// executable and the user's Config.wtf alone. Made once, at the first start of the demo's devserver, and kept;
// later starts only point the manifests at the server's origin (and make again a client whose record lists
// other files than its variant holds now).
import { mkdir, mkdtemp, readdir, readFile, rename, rm, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { manifestFor, manifestText, packVolumes, writeManifest, writeRandomFile } from "./client_archive.mjs";

const MiB = 1024 * 1024;

/** The host in the realm line of a freshly unpacked demo client: none the launcher accepts. */
export const DEMO_OLD_REALM = "logon.alt-realm.example";
/** The file beside Wow.exe that the stand-in appends a line to on each start. */
export const DEMO_START_LOG = "Wow.log";
/** The record of a finished client folder: its parts and their total size. */
const RECORD = "demo-client.json";

const FULL = { "Data/common.MPQ": 5 * MiB, "Data/deDE/locale-deDE.MPQ": 2 * MiB };
const MINIMAL = { "Data/deDE/patch-deDE.MPQ": 2.5 * MiB };

/** Client, version, variant, realm setting and filler of every demo download. */
export const DEMO_CLIENTS = [
  { client: "mop", label: "MoP", version: "5.4.8", variant: "full", key: "realmlist", data: FULL, volume: 2 * MiB },
  { client: "mop", label: "MoP", version: "5.4.8", variant: "minimal", key: "realmlist", data: MINIMAL, volume: MiB },
  { client: "legion", label: "Legion", version: "7.3.5", variant: "full", key: "portal", data: FULL, volume: 2 * MiB },
  { client: "legion", label: "Legion", version: "7.3.5", variant: "minimal", key: "portal", data: MINIMAL, volume: MiB },
].map((entry) => ({
  ...entry,
  variantLabel: entry.variant === "full" ? "Komplett" : "Minimal",
  route: `clients/${entry.client}/${entry.version}/${entry.variant}`,
}));

function executableScript(label, variantLabel) {
  return `#!/bin/sh
# Stand-in for the game client in the launcher's demo: notes each start in ${DEMO_START_LOG} beside itself and
# shows a notice on the desktop where a program for one is at hand (not with QH_DEMO_CLIENT_NO_NOTICE=1).
here=$(cd "$(dirname "$0")" && pwd)
realm=$(grep -i -m1 -E '^[[:space:]]*set[[:space:]]+(realmlist|portal)[[:space:]]' "$here/WTF/Config.wtf" | tr -d '\\r')
line="$(date '+%Y-%m-%d %H:%M:%S') Demo-Client ${label} ${variantLabel} gestartet: \${realm:-keine Realm-Zeile}"
echo "$line" >>"$here/${DEMO_START_LOG}"
echo "$line"
if [ "\${QH_DEMO_CLIENT_NO_NOTICE:-}" = 1 ]; then
  :
elif command -v notify-send >/dev/null 2>&1; then
  notify-send "Quintara Demo-Client" "$line"
elif command -v zenity >/dev/null 2>&1; then
  zenity --info --title="Quintara Demo-Client" --text="$line" &
elif command -v xmessage >/dev/null 2>&1; then
  xmessage -center "$line" &
fi
exit 0
`;
}

/** The text files of the client tree of `entry`: a whole client has them, a patch has none. */
function textFiles(entry) {
  if (entry.variant !== "full") return {};
  return {
    "Wow.exe": { text: executableScript(entry.label, entry.variantLabel), mode: 0o755 },
    "WTF/Config.wtf": { text: `SET ${entry.key} "${DEMO_OLD_REALM}"\r\nSET locale "deDE"\r\n` },
    "Liesmich.txt": { text: `Demo-Client ${entry.label} ${entry.variantLabel}: kein Spiel, nur ein Platzhalter.\n` },
  };
}

/** Every file of the client tree of `entry`, as paths relative to its top, in order. */
export function demoClientFiles(entry) {
  return [...Object.keys(textFiles(entry)), ...Object.keys(entry.data)].sort();
}

/** Writes the client tree of `entry` into `dir`; answers its top-level entries. */
async function writeTree(entry, dir) {
  for (const [relative, { text, mode }] of Object.entries(textFiles(entry))) {
    const file = path.join(dir, relative);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, text, { mode: mode ?? 0o644 });
  }
  for (const [relative, size] of Object.entries(entry.data)) await writeRandomFile(path.join(dir, relative), size);
  return [...new Set(demoClientFiles(entry).map((relative) => relative.split("/")[0]))];
}

/**
 * Reads the record of a finished client folder of `entry`, or null when the folder is missing, unfinished, or
 * was made with other files than the entry holds now (an earlier layout of the demo).
 */
async function readRecord(entry, dir) {
  try {
    const record = JSON.parse(await readFile(path.join(dir, RECORD), "utf8"));
    const files = demoClientFiles(entry);
    const listed = Array.isArray(record.files) ? record.files : [];
    return listed.length === files.length && listed.every((file, i) => file === files[i]) ? record : null;
  } catch {
    return null;
  }
}

/**
 * Makes the client of `entry` in `dir`: built in a hidden folder beside it and renamed into place in one step,
 * so that a kill leaves either the whole client or none (the hidden folder is removed at the next start).
 */
async function makeClient(entry, dir, sevenZip) {
  const parent = path.dirname(dir);
  await mkdir(parent, { recursive: true });
  const work = await mkdtemp(path.join(parent, `.${path.basename(dir)}.making-`));
  try {
    const tree = path.join(work, "tree");
    const out = path.join(work, "out");
    const entries = await writeTree(entry, tree);
    const parts = await packVolumes({ sevenZip, sourceDir: tree, entries, outDir: out, volumeBytes: entry.volume });
    if (parts.length < 2) throw new Error(`${sevenZip} made ${parts.length} volume(s) for ${entry.route}`);
    let totalBytes = 0;
    for (const name of parts) totalBytes += (await stat(path.join(out, name))).size;
    const record = { parts, totalBytes, files: demoClientFiles(entry) };
    await writeFile(path.join(out, RECORD), JSON.stringify(record) + "\n");
    await rm(dir, { recursive: true, force: true });
    await rename(out, dir);
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

/** Removes the hidden folders that a killed run left beside the client folders below `filesDir`. */
async function removeUnfinished(filesDir) {
  for (const parent of new Set(DEMO_CLIENTS.map(({ route }) => path.dirname(path.join(filesDir, route))))) {
    const names = await readdir(parent).catch(() => []);
    for (const name of names.filter((n) => /^\..+\.making-/.test(n)))
      await rm(path.join(parent, name), { recursive: true, force: true });
  }
}

/**
 * Makes each of `clients` (default: every demo client) below `filesDir` that is not there yet, with the 7-Zip
 * program `sevenZip`, and writes its manifest for the server at `origin` (only when it names another one).
 * Answers the routes it made.
 */
export async function ensureDemoClients({ filesDir, sevenZip, origin, clients = DEMO_CLIENTS }) {
  await removeUnfinished(filesDir);
  const made = [];
  for (const entry of clients) {
    const dir = path.join(filesDir, ...entry.route.split("/"));
    let record = await readRecord(entry, dir);
    if (!record) {
      await makeClient(entry, dir, sevenZip);
      record = await readRecord(entry, dir);
      made.push(entry.route);
    }
    const manifest = manifestFor({ baseUrl: `${origin}/files/${entry.route}/`, parts: record.parts, totalBytes: record.totalBytes });
    const current = await readFile(path.join(dir, "manifest.json"), "utf8").catch(() => "");
    // A manifest cut short by a kill differs as well and is written again.
    if (current !== manifestText(manifest)) await writeManifest(dir, manifest);
  }
  return made;
}
