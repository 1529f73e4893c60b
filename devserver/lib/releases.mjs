// The release host: the update manifest and the packages of one release folder that a test chooses.
//
//   GET/HEAD /releases/latest/download/latest.json   the folder's latest.json; 204 while no folder is chosen
//   GET/HEAD /releases/download/<name>               the file <name> of the folder (one plain file name)
//
// Test controls:
//   POST /__releases {"dir": "/abs/folder", "bytesPerSecond": n}   serves that folder, its files at most n bytes
//                                                                    per second (leave it out: at full speed)
//   POST /__releases {"dir": null}                                 no release: the manifest answers 204
//   GET  /__releases                                               {dir, bytesPerSecond}
import { open, realpath, stat } from "node:fs/promises";
import path from "node:path";
import { readJson, sendJson } from "./router.mjs";

const CHUNK = 64 * 1024;
const SAFE_NAME = /^[A-Za-z0-9][A-Za-z0-9._+-]*$/;
const USAGE = 'body must be JSON: {"dir": "/absolute/folder" | null, "bytesPerSecond"?: positive number}';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Resolves once `res` can take more data, or has closed. */
function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off("drain", done);
      res.off("close", done);
      resolve();
    };
    res.on("drain", done);
    res.on("close", done);
  });
}

/** The file `name` inside `dir`, or null when there is none or it would lie outside (links included). */
async function fileInside(dir, name) {
  if (!SAFE_NAME.test(name)) return null;
  try {
    const [realDir, real] = await Promise.all([realpath(dir), realpath(path.join(dir, name))]);
    if (path.dirname(real) !== realDir) return null;
    const info = await stat(real);
    return info.isFile() ? { file: real, size: info.size } : null;
  } catch {
    return null;
  }
}

/** Writes `size` bytes of `file` to `res`, paced to `bytesPerSecond` when set; ends early if the client goes. */
async function sendPaced(res, file, size, bytesPerSecond) {
  const handle = await open(file, "r");
  try {
    const buffer = Buffer.alloc(CHUNK);
    const started = Date.now();
    let sent = 0;
    while (sent < size && !res.destroyed) {
      const { bytesRead } = await handle.read(buffer, 0, Math.min(CHUNK, size - sent), sent);
      if (bytesRead === 0) break;
      const chunk = Buffer.from(buffer.subarray(0, bytesRead));
      sent += bytesRead;
      if (!res.write(chunk)) await drained(res);
      if (bytesPerSecond) {
        const due = started + (sent / bytesPerSecond) * 1000;
        if (due > Date.now()) await sleep(due - Date.now());
      }
    }
  } finally {
    await handle.close();
  }
  res.end();
}

export function registerReleases(router) {
  /** @type {{dir: string | null, bytesPerSecond: number | null}} */
  const release = { dir: null, bytesPerSecond: null };

  async function serve(req, res, name, contentType) {
    const found = release.dir && (await fileInside(release.dir, name));
    if (!found) return sendJson(res, 404, { error: "not found" });
    res.writeHead(200, { "Content-Type": contentType, "Content-Length": found.size, "Cache-Control": "no-store" });
    if (req.method === "HEAD" || found.size === 0) return res.end();
    await sendPaced(res, found.file, found.size, release.bytesPerSecond);
  }

  router.on(["GET", "HEAD"], "/releases/latest/download/latest.json", (req, res) => {
    if (!release.dir) {
      res.writeHead(204, { "Cache-Control": "no-store" });
      return res.end();
    }
    return serve(req, res, "latest.json", "application/json");
  });

  router.on(["GET", "HEAD"], /^\/releases\/download\/([^/]+)$/, (req, res, { groups }) => {
    let name;
    try {
      name = decodeURIComponent(groups[0]);
    } catch {
      return sendJson(res, 404, { error: "not found" });
    }
    return serve(req, res, name, "application/octet-stream");
  });

  router.on("GET", "/__releases", (req, res) => sendJson(res, 200, release));

  router.on("POST", "/__releases", async (req, res) => {
    let body;
    try {
      body = await readJson(req);
    } catch {
      return sendJson(res, 400, { error: USAGE });
    }
    if (!body || typeof body !== "object" || !("dir" in body)) return sendJson(res, 400, { error: USAGE });
    const { dir, bytesPerSecond = null } = body;
    if (dir === null) {
      Object.assign(release, { dir: null, bytesPerSecond: null });
      return sendJson(res, 200, release);
    }
    if (typeof dir !== "string" || !path.isAbsolute(dir)) return sendJson(res, 400, { error: USAGE });
    if (bytesPerSecond !== null && !(Number.isFinite(bytesPerSecond) && bytesPerSecond > 0))
      return sendJson(res, 400, { error: USAGE });
    const info = await stat(dir).catch(() => null);
    if (!info?.isDirectory()) return sendJson(res, 400, { error: `${dir} is not a folder` });
    Object.assign(release, { dir, bytesPerSecond });
    sendJson(res, 200, release);
  });
}
