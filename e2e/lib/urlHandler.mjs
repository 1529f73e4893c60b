// A recording stand-in for the desktop's handler of web, mail and telephone addresses: a .desktop entry in the
// launcher's own XDG data folder, made the default for those schemes by its mimeapps.list, that runs a script
// appending each address it is given to a file.
//
//   const urls = urlRecorder();
//   const app = useApp({ setup: urls.install });
//   ... await urls.waitFor(1) -> ["https://example.com/"]
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { waitFor } from "./wait.mjs";

const SCHEMES = ["http", "https", "mailto", "tel"];
const DESKTOP_ID = "qh-e2e-url-recorder.desktop";

/** Quotes a path for the Exec key of a desktop entry. */
function execQuote(text) {
  return `"${String(text).replace(/[\\"`$]/g, (c) => `\\${c}`)}"`;
}

export function urlRecorder() {
  let log = null;

  const recorder = {
    /** The file the handler appends to (set by install). */
    get log() {
      if (!log) throw new Error("the URL recorder is not installed (pass recorder.install as the app's setup)");
      return log;
    },

    /** Installs the handler into a launcher profile ({dir, env} as App#start's setup receives it). */
    async install({ dir, env }) {
      log = path.join(dir, "opened-urls.txt");
      const script = path.join(dir, "url-handler.sh");
      await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log.replaceAll("'", `'\\''`)}'\n`, {
        mode: 0o755,
      });
      const applications = path.join(env.XDG_DATA_HOME, "applications");
      await mkdir(applications, { recursive: true });
      await writeFile(
        path.join(applications, DESKTOP_ID),
        [
          "[Desktop Entry]",
          "Type=Application",
          "Name=URL recorder",
          `Exec=${execQuote(script)} %u`,
          "NoDisplay=true",
          `MimeType=${SCHEMES.map((s) => `x-scheme-handler/${s};`).join("")}`,
          "",
        ].join("\n"),
      );
      await writeFile(
        path.join(env.XDG_CONFIG_HOME, "mimeapps.list"),
        ["[Default Applications]", ...SCHEMES.map((s) => `x-scheme-handler/${s}=${DESKTOP_ID}`), ""].join("\n"),
      );
    },

    /** Every address handed to the handler so far, oldest first. */
    async opened() {
      const text = await readFile(recorder.log, "utf8").catch(() => "");
      return text.split("\n").filter(Boolean);
    },

    /** Waits until at least `count` addresses were handed over; answers them all. */
    waitFor(count, { timeout = 10_000 } = {}) {
      return waitFor(
        async () => {
          const opened = await recorder.opened();
          return opened.length >= count && opened;
        },
        { timeout, message: `${count} address(es) at the URL handler` },
      );
    },
  };
  return recorder;
}
