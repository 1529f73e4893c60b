// Releases for the self-update tests: the test build's update installer, installed copies of the launcher,
// signed release folders for the devserver's release host, and what an update leaves behind.
import { execFile } from "node:child_process";
import { readFile, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { harness } from "./env.mjs";
import { makeTempDir } from "./tmp.mjs";

const run = promisify(execFile);

/** The test build's folder (where quintara-launcher and update-key/ are). */
export function buildDir() {
  return path.dirname(harness.launcher);
}

/** The test build's own update signing key: what its launcher trusts. */
export function buildSecretKey() {
  return path.join(buildDir(), "update-key", "sec");
}

async function cacheValue(name) {
  const cache = await readFile(path.join(buildDir(), "CMakeCache.txt"), "utf8");
  const found = new RegExp(`^${name}:[A-Z]+=(.*)$`, "m").exec(cache);
  if (!found) throw new Error(`${name} is not in the build's CMake cache`);
  return found[1];
}

/** The version the test build carries (its project version). */
export function buildVersion() {
  return cacheValue("CMAKE_PROJECT_VERSION");
}

/**
 * The test build's update installer: its target `update-installer`, or with QH_E2E_SKIP_BUILD=1 (the build as
 * it is) what that target runs, on the launcher under test, into a temporary folder. Answers its path.
 */
export async function buildUpdateInstaller() {
  const version = await buildVersion();
  const name = `quintara-hub-${version}-linux-x86_64.run`;
  if (process.env.QH_E2E_SKIP_BUILD === "1") {
    const out = path.join(await makeTempDir("update-installer"), name);
    await run("bash", [path.join(harness.root, "packaging", "make-installer"), "--launcher", harness.launcher,
      "--sevenzip", "/usr/bin/7zz", "--version", version, "--out", out]);
    return out;
  }
  await run("ninja", ["-C", buildDir(), "update-installer"], { maxBuffer: 16 << 20 });
  return path.join(buildDir(), name);
}

/**
 * Installs the launcher with `installer` into `dir` unattended, for the user whose HOME and XDG folders are
 * in `env` (the profile's). Answers the installed launcher's path.
 */
export async function installCopy(installer, dir, env) {
  const vars = { PATH: process.env.PATH, ...Object.fromEntries(Object.entries(env).filter(([, v]) => v !== null)) };
  await run("sh", [installer, "--unattended", "--install", dir], { env: vars });
  return path.join(dir, "quintara-launcher");
}

/** A fresh minisign key pair without a password: {pub, sec}. */
export async function makeKeyPair(label = "key") {
  const dir = await makeTempDir(label);
  const keys = { pub: path.join(dir, "pub"), sec: path.join(dir, "sec") };
  await run("minisign", ["-G", "-W", "-p", keys.pub, "-s", keys.sec]);
  return keys;
}

/**
 * A release folder for the release host: the test build's launcher packaged as `version`, signed with
 * `seckey`, and its latest.json pointing at the devserver. `tamper` flips one byte of the package after
 * signing. Answers {dir, installer, manifest}.
 */
export async function makeRelease({ version, seckey = buildSecretKey(), tamper = false }) {
  const dir = await makeTempDir(`release-${version}`);
  const name = `q-${version}.run`;
  const installer = path.join(dir, name);
  const root = harness.root;
  await run("bash", [path.join(root, "packaging", "make-installer"), "--launcher", harness.launcher,
    "--version", version, "--out", installer]);
  await run("bash", [path.join(root, "packaging", "make-release"), "--installer", installer, "--version", version,
    "--url", `${harness.devserver}/releases/download/${name}`, "--seckey", seckey, "--out", dir]);
  if (tamper) {
    const bytes = await readFile(installer);
    const at = bytes.length - 100; // inside the compressed archive
    bytes[at] ^= 0x01;
    await writeFile(installer, bytes);
  }
  const manifest = JSON.parse(await readFile(path.join(dir, "latest.json"), "utf8"));
  return { dir, installer, manifest };
}

async function control(body) {
  const res = await fetch(`${harness.devserver}/__releases`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`devserver POST /__releases: ${res.status} ${await res.text()}`);
}

/** Lets the release host serve `dir`, its packages at most `bytesPerSecond` (default: at full speed). */
export function serveRelease(dir, { bytesPerSecond } = {}) {
  return control({ dir, ...(bytesPerSecond ? { bytesPerSecond } : {}) });
}

/** No release: the update endpoint answers 204. */
export function clearRelease() {
  return control({ dir: null });
}

/** The key=value lines of an installation's install-info. */
export async function readInstallInfo(dir) {
  const text = await readFile(path.join(dir, "install-info"), "utf8");
  return Object.fromEntries(
    text
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
  );
}

/** The unattended installer's log for the user of `env` ("" while there is none). */
export function readUpdateLog(env) {
  return readFile(path.join(env.XDG_STATE_HOME, "quintara-hub", "update.log"), "utf8").catch(() => "");
}

/** The names in `dir` (e.g. what an update left in the temporary folder). */
export function listDir(dir) {
  return readdir(dir);
}
