import assert from "node:assert/strict";
import http from "node:http";
import { mkdtemp, mkdir, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { createDevServer } from "../lib/app.mjs";
import { parseRange } from "../lib/files.mjs";

const BODY = Buffer.from("0123456789abcdefghij"); // 20 bytes

let server;
let base;
let root;

/** A raw request (no URL normalisation, so that ".." reaches the server as sent). */
function request(method, rawPath, headers = {}, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${base}${rawPath}`, { method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete: true }));
      res.on("error", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete: false }));
      res.on("aborted", () => {});
    });
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

before(async () => {
  const dir = await mkdtemp(path.join(tmpdir(), "qh-devserver-"));
  root = path.join(dir, "files");
  await mkdir(path.join(root, "mop"), { recursive: true });
  await writeFile(path.join(root, "mop", "part.bin"), BODY);
  await writeFile(path.join(root, "empty.bin"), "");
  await writeFile(path.join(dir, "secret.txt"), "outside");
  await symlink(path.join(dir, "secret.txt"), path.join(root, "escape.txt"));
  server = createDevServer({ filesDir: root });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  server.closeAllConnections?.();
  await new Promise((resolve) => server.close(resolve));
  await rm(path.dirname(root), { recursive: true, force: true });
});

describe("health", () => {
  it("answers ok", async () => {
    const res = await request("GET", "/health");
    assert.equal(res.status, 200);
    assert.equal(JSON.parse(res.body).status, "ok");
  });
});

describe("file server", () => {
  beforeEach(async () => {
    await request("POST", "/__scenario", { "content-type": "application/json" }, JSON.stringify({ name: "default" }));
  });

  const cases = [
    { name: "no range", range: undefined, status: 200, body: BODY, contentRange: undefined },
    { name: "first bytes", range: "bytes=0-4", status: 206, body: BODY.subarray(0, 5), contentRange: "bytes 0-4/20" },
    { name: "open end", range: "bytes=15-", status: 206, body: BODY.subarray(15), contentRange: "bytes 15-19/20" },
    { name: "suffix", range: "bytes=-3", status: 206, body: BODY.subarray(17), contentRange: "bytes 17-19/20" },
    { name: "end past size", range: "bytes=18-99", status: 206, body: BODY.subarray(18), contentRange: "bytes 18-19/20" },
    { name: "last byte", range: "bytes=19-19", status: 206, body: BODY.subarray(19), contentRange: "bytes 19-19/20" },
    { name: "start at size", range: "bytes=20-", status: 416, body: Buffer.alloc(0), contentRange: "bytes */20" },
    { name: "start past size", range: "bytes=25-30", status: 416, body: Buffer.alloc(0), contentRange: "bytes */20" },
    { name: "empty suffix", range: "bytes=-0", status: 416, body: Buffer.alloc(0), contentRange: "bytes */20" },
    { name: "several ranges are not honoured", range: "bytes=0-1,4-5", status: 200, body: BODY, contentRange: undefined },
    { name: "other unit", range: "items=0-1", status: 200, body: BODY, contentRange: undefined },
    { name: "reversed range", range: "bytes=5-3", status: 200, body: BODY, contentRange: undefined },
  ];
  for (const c of cases) {
    it(`GET with ${c.name}`, async () => {
      const res = await request("GET", "/files/mop/part.bin", c.range ? { range: c.range } : {});
      assert.equal(res.status, c.status);
      assert.deepEqual(res.body, c.body);
      assert.equal(res.headers["content-range"], c.contentRange);
      assert.equal(Number(res.headers["content-length"]), c.body.length);
      assert.equal(res.headers["accept-ranges"], "bytes");
    });
  }

  it("HEAD gives the length and no body", async () => {
    const res = await request("HEAD", "/files/mop/part.bin");
    assert.equal(res.status, 200);
    assert.equal(res.headers["content-length"], "20");
    assert.equal(res.body.length, 0);
  });

  it("an empty file is served, and any range on it is unsatisfiable", async () => {
    assert.equal((await request("GET", "/files/empty.bin")).status, 200);
    assert.equal((await request("GET", "/files/empty.bin", { range: "bytes=0-" })).status, 416);
  });

  for (const raw of ["/files/missing.bin", "/files/mop", "/files/../server.mjs", "/files/%2e%2e/server.mjs",
    "/files/mop/..%2f..%2fsecret.txt", "/files/escape.txt", "/files/%00"]) {
    it(`refuses ${raw}`, async () => {
      const res = await request("GET", raw);
      assert.equal(res.status, 404);
      assert.ok(!res.body.toString().includes("outside"));
    });
  }

  it("POST is not allowed", async () => {
    assert.equal((await request("POST", "/files/mop/part.bin")).status, 405);
  });

  it("scenario files-ignore-range answers ranged requests with the whole file", async () => {
    const sel = await request("POST", "/__scenario", { "content-type": "application/json" }, JSON.stringify({ name: "files-ignore-range" }));
    assert.equal(sel.status, 200);
    const res = await request("GET", "/files/mop/part.bin", { range: "bytes=5-" });
    assert.equal(res.status, 200);
    assert.deepEqual(res.body, BODY);
  });

  it("scenario files-broken-body ends the body early", async () => {
    await request("POST", "/__scenario", { "content-type": "application/json" }, JSON.stringify({ name: "files-broken-body" }));
    const res = await request("GET", "/files/mop/part.bin").catch((error) => ({ error }));
    if (res.error) return; // connection reset before the headers were read: also a broken body
    assert.equal(res.headers["content-length"], "20");
    assert.ok(res.body.length < 20, `got ${res.body.length} bytes`);
  });
});

describe("control routes", () => {
  it("selects a known scenario and refuses unknown ones", async () => {
    const json = { "content-type": "application/json" };
    assert.equal((await request("POST", "/__scenario", json, JSON.stringify({ name: "nope" }))).status, 400);
    assert.equal((await request("POST", "/__scenario", json, "not json")).status, 400);
    assert.equal((await request("POST", "/__scenario", json, JSON.stringify({ name: "default" }))).status, 200);
    assert.equal(JSON.parse((await request("GET", "/__scenario")).body).name, "default");
  });

  it("logs requests with their Range header, but not its own routes", async () => {
    await request("DELETE", "/__requests");
    await request("GET", "/files/mop/part.bin", { range: "bytes=3-" });
    const log = JSON.parse((await request("GET", "/__requests")).body);
    assert.deepEqual(log.map((e) => [e.method, e.path, e.headers.range]), [["GET", "/files/mop/part.bin", "bytes=3-"]]);
  });
});

describe("parseRange", () => {
  it("on a zero-length file a suffix range is unsatisfiable", () => {
    assert.deepEqual(parseRange("bytes=-5", 0), { kind: "unsatisfiable" });
  });
});
