// The client file server: a static tree under /files/ with HEAD, single byte ranges (206) and 416.
// Scenario "files-slow" sends bodies at SLOW_BYTES_PER_SECOND, so that a test can act in the middle of a download.
import { createReadStream } from "node:fs";
import { open, realpath, stat } from "node:fs/promises";
import path from "node:path";
import { sendJson } from "./router.mjs";

const TYPES = {
  ".json": "application/json",
  ".txt": "text/plain; charset=utf-8",
  ".html": "text/html; charset=utf-8",
  ".7z": "application/x-7z-compressed",
  ".zip": "application/zip",
};

/**
 * Parses a Range header against a file of `size` bytes.
 * @returns {{kind: "none"} | {kind: "range", start: number, end: number} | {kind: "unsatisfiable"}}
 *   "none" also for headers this server does not honour (other units, several ranges, bad syntax):
 *   the whole file is served then, as HTTP allows.
 */
export function parseRange(header, size) {
  if (header === undefined) return { kind: "none" };
  const m = /^bytes=(\d*)-(\d*)$/.exec(String(header).trim());
  if (!m || (m[1] === "" && m[2] === "")) return { kind: "none" };
  if (m[1] === "") {
    const suffix = Number(m[2]);
    if (suffix === 0 || size === 0) return { kind: "unsatisfiable" };
    return { kind: "range", start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(m[1]);
  const end = m[2] === "" ? size - 1 : Math.min(Number(m[2]), size - 1);
  if (m[2] !== "" && Number(m[2]) < start) return { kind: "none" };
  if (start >= size) return { kind: "unsatisfiable" };
  return { kind: "range", start, end };
}

/** The body rate of scenario "files-slow", in bytes per second, sent as slices of SLOW_SLICE_BYTES. */
export const SLOW_BYTES_PER_SECOND = 1024 * 1024;
const SLOW_SLICE_BYTES = 32 * 1024;

/**
 * Sends bytes start..end of `file` at SLOW_BYTES_PER_SECOND and ends the answer; stops early when the client goes
 * away.
 */
async function sendSlowly(res, file, start, end) {
  const handle = await open(file, "r");
  const closed = new Promise((resolve) => res.once("close", resolve));
  let gone = false;
  closed.then(() => (gone = true));
  try {
    const began = Date.now();
    let sent = 0;
    for (let position = start; position <= end && !gone; ) {
      const length = Math.min(SLOW_SLICE_BYTES, end - position + 1);
      const buffer = Buffer.alloc(length);
      const { bytesRead } = await handle.read(buffer, 0, length, position);
      if (bytesRead === 0) break;
      position += bytesRead;
      sent += bytesRead;
      if (!res.write(buffer.subarray(0, bytesRead)))
        await Promise.race([new Promise((resolve) => res.once("drain", resolve)), closed]);
      // Paced by the total sent, so that timer slack does not add up.
      const due = began + (sent / SLOW_BYTES_PER_SECOND) * 1000;
      const wait = due - Date.now();
      if (wait > 0) await Promise.race([new Promise((resolve) => setTimeout(resolve, wait)), closed]);
    }
  } finally {
    await handle.close();
  }
  if (!gone) res.end();
}

/** Maps a URL path below /files/ to a file inside `root`, or null when it would leave the root. */
async function resolveInside(root, relative) {
  let decoded;
  try {
    decoded = decodeURIComponent(relative);
  } catch {
    return null;
  }
  if (decoded.includes("\0") || decoded.split("/").some((part) => part === "..")) return null;
  const candidate = path.resolve(root, "." + path.posix.sep + decoded);
  try {
    const [realRoot, real] = await Promise.all([realpath(root), realpath(candidate)]);
    if (real !== realRoot && !real.startsWith(realRoot + path.sep)) return null;
    return real;
  } catch {
    return null;
  }
}

export function registerFiles(router, { filesDir, scenarios }) {
  scenarios.define(
    "files-slow",
    `the file server sends bodies at ${SLOW_BYTES_PER_SECOND / 1024} KiB/s (ranges and HEAD as usual)`,
    ["files.slow"],
  );
  router.on(["GET", "HEAD"], /^\/files\/(.+)$/, async (req, res, { groups }) => {
    const file = await resolveInside(filesDir, groups[0]);
    const info = file && (await stat(file).catch(() => null));
    if (!info || !info.isFile()) return sendJson(res, 404, { error: "not found" });

    const size = info.size;
    const headers = {
      "Content-Type": TYPES[path.extname(file).toLowerCase()] || "application/octet-stream",
      "Accept-Ranges": "bytes",
      "Last-Modified": info.mtime.toUTCString(),
    };
    const range = scenarios.active("files.ignoreRange") ? { kind: "none" } : parseRange(req.headers.range, size);

    if (range.kind === "unsatisfiable") {
      res.writeHead(416, { ...headers, "Content-Range": `bytes */${size}`, "Content-Length": 0 });
      return res.end();
    }
    const [status, start, end] = range.kind === "range" ? [206, range.start, range.end] : [200, 0, size - 1];
    const length = size === 0 ? 0 : end - start + 1;
    if (status === 206) headers["Content-Range"] = `bytes ${start}-${end}/${size}`;
    res.writeHead(status, { ...headers, "Content-Length": length });
    if (req.method === "HEAD" || length === 0) return res.end();

    if (scenarios.active("files.brokenBody")) {
      // Half of the announced body, flushed, then the connection drops.
      const half = Math.floor(length / 2);
      const handle = await open(file, "r");
      const buffer = Buffer.alloc(half);
      try {
        await handle.read(buffer, 0, half, start);
      } finally {
        await handle.close();
      }
      return res.write(buffer, () => res.destroy());
    }
    if (scenarios.active("files.slow")) return sendSlowly(res, file, start, end);
    await new Promise((resolve) => {
      const stream = createReadStream(file, { start, end });
      stream.on("error", () => {
        res.destroy();
        resolve();
      });
      res.on("close", resolve);
      stream.pipe(res);
    });
  });
}
