// The run's gnome-keyring as seen through secret-tool, and the places a secret must not end up in.
import { execFile } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { settings } from "./env.mjs";

const run = promisify(execFile);

/** The attributes of the launcher's sign-in token entry (its schema is named after the identifier). */
export function tokenAttributes() {
  return ["xdg:schema", settings.identifier, "account", "sign-in-token"];
}

/** The stored sign-in token, or null when the keyring holds none. */
export async function lookupToken() {
  try {
    const { stdout } = await run("secret-tool", ["lookup", ...tokenAttributes()]);
    return stdout;
  } catch (error) {
    if (error.code === 1) return null; // nothing found
    throw error;
  }
}

/**
 * Every keyring item whose attributes match `attributes` (pairs, default: the token entry), as
 * {path, label, secret, attributes: {name: value}}.
 */
export async function searchItems(attributes = tokenAttributes()) {
  let output;
  try {
    output = await run("secret-tool", ["search", "--all", "--unlock", ...attributes]);
  } catch (error) {
    if (error.code === 1) return [];
    throw error;
  }
  // secret-tool writes the item headers and attributes to stderr and stdout depending on the version: read both.
  const lines = `${output.stdout}\n${output.stderr}`.split("\n");
  const items = [];
  let item = null;
  for (const line of lines) {
    const header = /^\[(.+)\]$/.exec(line.trim());
    if (header) {
      item = { path: header[1], label: null, secret: null, attributes: {} };
      items.push(item);
      continue;
    }
    const field = /^(\S+) = (.*)$/.exec(line);
    if (!item || !field) continue;
    const [, key, value] = field;
    if (key === "label") item.label = value;
    else if (key === "secret") item.secret = value;
    else if (key.startsWith("attribute.")) item.attributes[key.slice("attribute.".length)] = value;
  }
  return items;
}

/** Removes the sign-in token entry (nothing happens when there is none). */
export async function clearToken() {
  try {
    await run("secret-tool", ["clear", ...tokenAttributes()]);
  } catch (error) {
    if (error.code !== 1) throw error; // 1: there was nothing to clear
  }
}

/** Stores `token` as the sign-in token, as the launcher would. */
export async function storeToken(token) {
  const child = execFile("secret-tool", ["store", "--label=e2e seeded sign-in token", ...tokenAttributes()]);
  const done = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool store exited with ${code}`))));
  });
  child.stdin.end(token);
  await done;
}

async function* filesBelow(dir) {
  let entries;
  try {
    entries = await readdir(dir, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* filesBelow(full);
    else if (entry.isFile()) yield full;
  }
}

/**
 * The files below `dir` that hold `secret`, as UTF-8 or as UTF-16 (the web view keeps web storage values in
 * UTF-16), relative to `dir`.
 */
export async function filesHolding(dir, secret) {
  const needles = [Buffer.from(secret, "utf8"), Buffer.from(secret, "utf16le")];
  const found = [];
  for await (const file of filesBelow(dir)) {
    const bytes = await readFile(file).catch(() => null);
    if (bytes && needles.some((needle) => bytes.includes(needle))) found.push(path.relative(dir, file));
  }
  return found;
}
