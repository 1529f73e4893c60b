// The resume notice in the real window: a download record left in the launcher's store before it starts (so the
// notice shows), and where the notice lies against the elements of a view.
//
//   const app = useApp({ setup: async ({ env }) => { await signInFresh("demo"); await seedPendingDownload(env); } });
//   await assertClearOfNotice(app, ['main footer button[aria-label="Senden"]']);
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { settings } from "./env.mjs";
import { waitFor } from "./wait.mjs";

export const NOTICE_TEXT = "Unvollständiger Download gefunden (MoP).";

/** Writes a download that did not finish into the profile's "download_state.json", as a cancelled one leaves it. */
export async function seedPendingDownload(env) {
  const folder = path.join(env.XDG_DATA_HOME, settings.identifier);
  await mkdir(folder, { recursive: true });
  const job = {
    manifestUrl: "http://127.0.0.1:9/mop/manifest.json",
    installPath: path.join(env.HOME, "Spiele", "MoP"),
    client: "mop",
    variant: "full",
  };
  await writeFile(path.join(folder, "download_state.json"), JSON.stringify({ active_download: job }));
}

/**
 * The notice's box and its distances to the window's right and bottom edges, and for each CSS selector the first
 * matching element's box, whether it overlaps the notice, and whether the element at its centre point is it (or
 * inside it); null while the notice is not shown.
 */
export function noticePlace(app, selectors) {
  return app.exec(
    `
    const notice = [...document.querySelectorAll('[role="status"]')].find((box) => box.textContent.includes(arguments[0]));
    if (!notice) return null;
    const box = (rect) => ({ left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom });
    const n = notice.getBoundingClientRect();
    const targets = arguments[1].map((selector) => {
      const element = document.querySelector(selector);
      if (!element) return { selector, missing: true };
      const r = element.getBoundingClientRect();
      const overlaps = r.left < n.right && n.left < r.right && r.top < n.bottom && n.top < r.bottom;
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return { selector, box: box(r), overlaps, onTop: hit !== null && element.contains(hit) };
    });
    return {
      notice: box(n),
      fromRight: window.innerWidth - n.right,
      fromBottom: window.innerHeight - n.bottom,
      width: n.width,
      targets,
    };
  `,
    NOTICE_TEXT,
    selectors,
  );
}

/**
 * Waits for the notice and asserts that it stands at its place (24 px from the right edge, 80 px above the
 * bottom, 280 px wide) and that every element `selectors` names exists, lies nowhere under it, and is the element
 * at its own centre point.
 */
export async function assertClearOfNotice(app, selectors) {
  const place = await waitFor(() => noticePlace(app, selectors), { message: "the resume notice" });
  assert.deepEqual([place.fromRight, place.fromBottom, place.width], [24, 80, 280]);
  for (const target of place.targets) {
    assert.equal(target.missing, undefined, target.selector);
    const where = `${target.selector} at ${JSON.stringify(target.box)}, the notice at ${JSON.stringify(place.notice)}`;
    assert.equal(target.overlaps, false, `under the notice: ${where}`);
    assert.equal(target.onTop, true, `not the element at its centre: ${where}`);
  }
}
