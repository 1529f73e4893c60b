// Answers the launcher's GTK file chooser (plugin:dialog|open) like a user at the keyboard, through xdotool.
//
//   const picker = await expectPicker(app.pid);          // before the chooser opens
//   const chosen = app.invoke("plugin:dialog|open", {options: {directory: true}});   // or a click in the page
//   await picker.choose("/some/folder");                  // or picker.cancel()
//   assert.equal(await chosen, "/some/folder");
//
// The chooser is its own X window of the launcher's process. Without a window manager it gets no focus by
// itself: the helper gives it the input focus, switches the chooser to browsing (Alt+Home: the first view may be
// "Recent", where a typed folder is not taken), opens the location entry (Ctrl+L), replaces its text with the
// path, drops an inline completion (Delete), waits until the entry has loaded the typed folder and presses
// Enter. For a folder chooser Enter on a folder path selects that folder; for a file chooser it opens the file.
// The whole sequence is repeated until the chooser has closed, since keys that arrive before the chooser has
// settled can be lost.
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { harness } from "./env.mjs";
import { waitFor } from "./wait.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function xdotool(...args) {
  try {
    return (await run("xdotool", args)).stdout.trim();
  } catch (error) {
    if (error.code === 1 && args[0] === "search") return ""; // nothing found
    throw error;
  }
}

/** The ids of the visible X windows of process `pid`. */
export async function visibleWindows(pid) {
  const out = await xdotool("search", "--onlyvisible", "--pid", String(pid));
  return out ? out.split("\n") : [];
}

/** Saves a picture of the whole X screen (the chooser included) to the artifacts folder; answers its path. */
export async function screenshotScreen(name) {
  const file = path.join(harness.artifacts, `screen--${name.replace(/[^A-Za-z0-9._-]+/g, "_")}.png`);
  await mkdir(path.dirname(file), { recursive: true });
  await run("import", ["-window", "root", file]);
  return file;
}

class Picker {
  constructor(pid, before) {
    this.pid = pid;
    this.before = new Set(before);
  }

  /** Waits for the chooser window (a window of the process that was not there when the picker was armed). */
  async window({ timeout = 20_000 } = {}) {
    return waitFor(
      async () => (await visibleWindows(this.pid)).find((id) => !this.before.has(id)),
      { timeout, message: "the file chooser window" },
    );
  }

  async #closed(id, timeout) {
    return waitFor(async () => !(await visibleWindows(this.pid)).includes(id), { timeout, interval: 100 }).then(
      () => true,
      () => false,
    );
  }

  async #focus(id) {
    await xdotool("windowfocus", "--sync", id);
  }

  /**
   * Types `target` (an absolute path of a file, or of a folder for a folder chooser) into the chooser and
   * confirms it. Resolves once the chooser has closed.
   */
  async choose(target, { timeout = 30_000 } = {}) {
    if (!path.isAbsolute(target)) throw new Error(`the picker needs an absolute path, not ${target}`);
    const id = await this.window();
    const deadline = Date.now() + timeout;
    for (let attempt = 1; ; attempt++) {
      try {
        await this.#focus(id);
        await xdotool("key", "--clearmodifiers", "alt+Home");
        await xdotool("key", "--clearmodifiers", "ctrl+l");
        await xdotool("key", "--clearmodifiers", "ctrl+a");
        await xdotool("type", "--clearmodifiers", "--delay", "15", target);
        await xdotool("key", "--clearmodifiers", "Delete");
        // The entry loads the typed folder for its completion first; a Return that comes before it has done
        // so is ignored, so wait a little, longer on each attempt.
        await sleep(600 * attempt);
        await xdotool("key", "--clearmodifiers", "Return");
      } catch (error) {
        // The chooser may have closed from the previous attempt's keys in the meantime.
        if (!(await this.#closed(id, 1_000))) throw error;
        return;
      }
      if (await this.#closed(id, 3_000 * attempt)) return;
      if (Date.now() > deadline) {
        const shot = await screenshotScreen(`chooser-stuck-${path.basename(target)}`).catch(() => null);
        throw new Error(`the file chooser did not take ${target}${shot ? ` (see ${shot})` : ""}`);
      }
    }
  }

  /** Closes the chooser with Escape (the call resolves with null). Resolves once the chooser has closed. */
  async cancel({ timeout = 20_000 } = {}) {
    const id = await this.window();
    const deadline = Date.now() + timeout;
    for (;;) {
      try {
        await this.#focus(id);
        await xdotool("key", "--clearmodifiers", "Escape");
      } catch (error) {
        if (!(await this.#closed(id, 1_000))) throw error;
        return;
      }
      if (await this.#closed(id, 2_000)) return;
      if (Date.now() > deadline) throw new Error("the file chooser did not close on Escape");
    }
  }
}

/**
 * Arms a picker for the launcher process `pid`: call it before the chooser opens (before the invoke or the
 * click that opens it), then `choose(path)` or `cancel()`.
 */
export async function expectPicker(pid) {
  return new Picker(pid, await visibleWindows(pid));
}
