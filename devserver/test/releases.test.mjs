import assert from "node:assert/strict";
import http from "node:http";
import { mkdir, mkdtemp, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { createDevServer } from "../lib/app.mjs";

const MANIFEST = '{"version": "1.0.4"}\n';
const PACKAGE = Buffer.alloc(200 * 1024, 7); // several chunks

let server;
let base;
let work;
let releaseDir;

/** A raw request (the path goes out as written, so that encoded separators reach the server). */
function request(method, rawPath, body) {
  return new Promise((resolve, reject) => {
    const headers = body === undefined ? {} : { "content-type": "application/json" };
    const req = http.request(`${base}${rawPath}`, { method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    if (body !== undefined) req.write(typeof body === "string" ? body : JSON.stringify(body));
    req.end();
  });
}

async function choose(body) {
  const res = await request("POST", "/__releases", body);
  assert.equal(res.status, 200, res.body.toString());
  return JSON.parse(res.body);
}

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), "qh-releases-"));
  releaseDir = path.join(work, "release");
  await mkdir(path.join(releaseDir, "sub"), { recursive: true });
  await writeFile(path.join(releaseDir, "latest.json"), MANIFEST);
  await writeFile(path.join(releaseDir, "q-1.0.4.run"), PACKAGE);
  await writeFile(path.join(releaseDir, ".hidden"), "hidden");
  await writeFile(path.join(releaseDir, "sub", "inner.run"), "inner");
  await writeFile(path.join(work, "secret.txt"), "outside");
  await symlink(path.join(work, "secret.txt"), path.join(releaseDir, "escape.run"));
  await mkdir(path.join(work, "files"));
  server = createDevServer({ filesDir: path.join(work, "files") });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  server.closeAllConnections?.();
  await new Promise((resolve) => server.close(resolve));
  await rm(work, { recursive: true, force: true });
});

describe("release host without a release", () => {
  beforeEach(() => choose({ dir: null }));

  it("answers the manifest with 204 and no body, and has no packages", async () => {
    const manifest = await request("GET", "/releases/latest/download/latest.json");
    assert.equal(manifest.status, 204);
    assert.equal(manifest.body.length, 0);
    assert.equal((await request("GET", "/releases/download/q-1.0.4.run")).status, 404);
  });

  it("stays without one after a release was chosen and cleared", async () => {
    await choose({ dir: releaseDir });
    assert.deepEqual(await choose({ dir: null }), { dir: null, bytesPerSecond: null });
    assert.equal((await request("GET", "/releases/latest/download/latest.json")).status, 204);
  });
});

describe("release host with a release folder", () => {
  beforeEach(() => choose({ dir: releaseDir }));

  it("serves the manifest as JSON and reports the folder", async () => {
    const res = await request("GET", "/releases/latest/download/latest.json");
    assert.equal(res.status, 200);
    assert.equal(res.headers["content-type"], "application/json");
    assert.equal(res.body.toString(), MANIFEST);
    const state = JSON.parse((await request("GET", "/__releases")).body);
    assert.deepEqual(state, { dir: releaseDir, bytesPerSecond: null });
  });

  it("serves a package byte for byte, with its length; HEAD without a body", async () => {
    const got = await request("GET", "/releases/download/q-1.0.4.run");
    assert.equal(got.status, 200);
    assert.equal(got.headers["content-type"], "application/octet-stream");
    assert.equal(Number(got.headers["content-length"]), PACKAGE.length);
    assert.ok(got.body.equals(PACKAGE));
    const head = await request("HEAD", "/releases/download/q-1.0.4.run");
    assert.equal(head.status, 200);
    assert.equal(Number(head.headers["content-length"]), PACKAGE.length);
    assert.equal(head.body.length, 0);
  });

  for (const [what, rawPath] of [
    ["a missing file", "/releases/download/missing.run"],
    ["an encoded parent step", "/releases/download/..%2Fsecret.txt"],
    ["an encoded separator into a subfolder", "/releases/download/sub%2Finner.run"],
    ["a subfolder path", "/releases/download/sub/inner.run"],
    ["a hidden file", "/releases/download/.hidden"],
    ["a link that leads outside", "/releases/download/escape.run"],
    ["a folder", "/releases/download/sub"],
    ["a bad escape", "/releases/download/%E0%A4%A"],
  ]) {
    it(`answers 404 for ${what}`, async () => {
      const res = await request("GET", rawPath);
      assert.equal(res.status, 404, rawPath);
      assert.ok(!res.body.toString().includes("outside"));
    });
  }

  it("paces a package to the chosen rate and still delivers it whole", async () => {
    await choose({ dir: releaseDir, bytesPerSecond: 400 * 1024 });
    const started = Date.now();
    const got = await request("GET", "/releases/download/q-1.0.4.run");
    const seconds = (Date.now() - started) / 1000;
    assert.ok(got.body.equals(PACKAGE));
    // 200 KiB at 400 KiB/s: the last chunk cannot leave before about half a second.
    assert.ok(seconds >= 0.4, `took ${seconds} s`);
  });
});

describe("release control", () => {
  for (const [what, body] of [
    ["no body", () => undefined],
    ["bad JSON", () => "{"],
    ["no dir", () => ({ bytesPerSecond: 10 })],
    ["a relative folder", () => ({ dir: "release" })],
    ["a folder that does not exist", () => ({ dir: path.join(work, "missing") })],
    ["a file instead of a folder", () => ({ dir: path.join(work, "secret.txt") })],
    ["a rate of zero", () => ({ dir: work, bytesPerSecond: 0 })],
    ["a rate that is not a number", () => ({ dir: work, bytesPerSecond: "fast" })],
  ]) {
    it(`refuses ${what} with 400 and keeps the release`, async () => {
      await choose({ dir: releaseDir });
      const res = await request("POST", "/__releases", body());
      assert.equal(res.status, 400);
      assert.equal(JSON.parse((await request("GET", "/__releases")).body).dir, releaseDir);
    });
  }
});
