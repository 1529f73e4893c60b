// The loopback builds' settings (devserver/settings.sh) as the scripts hand them to CMake.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

/** The lines that `commands` print with devserver/settings.sh sourced. */
function settingsOutput(commands) {
  const out = execFileSync("bash", ["-c", `set -euo pipefail; source devserver/settings.sh; ${commands}`], {
    cwd: root,
    encoding: "utf8",
  });
  return out.split("\n").filter(Boolean);
}

/** The identifier CMake ends up with: the last -DQH_IDENTIFIER wins; none keeps the default. */
function identifierOf(args, fallback) {
  const given = args.filter((arg) => arg.startsWith("-DQH_IDENTIFIER=")).map((arg) => arg.split("=")[1]);
  return given.at(-1) ?? fallback;
}

describe("the loopback builds' identity", () => {
  const installed = /set\(QH_IDENTIFIER "([^"]+)"/.exec(readFileSync(path.join(root, "CMakeLists.txt"), "utf8"))[1];
  const builds = {
    tests: identifierOf(settingsOutput('qh_loopback_cmake_args "$QH_E2E_PORT"'), installed),
    demo: identifierOf(settingsOutput('qh_loopback_cmake_args "$QH_DEMO_PORT"; qh_demo_cmake_args'), installed),
  };

  for (const [build, identifier] of Object.entries(builds)) {
    it(`the ${build} build has an identifier of its own, not the installed launcher's ${installed}`, () => {
      assert.notEqual(identifier, installed);
      assert.match(identifier, /^[a-z][a-z0-9-]*(\.[a-z0-9-]+)+$/);
    });
  }

  it("the demo and the tests keep their data apart from each other", () => {
    assert.notEqual(builds.demo, builds.tests);
  });
});
