import { mkdtemp } from "node:fs/promises";
import path from "node:path";
import { harness } from "./env.mjs";

/** A fresh folder inside the run's temporary folder (removed with the run). */
export function makeTempDir(label = "tmp") {
  return mkdtemp(path.join(harness.runDir, "tmp", `${label.replace(/[^A-Za-z0-9_-]/g, "_")}-`));
}
