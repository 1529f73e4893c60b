// Local stand-in for the community backend, the client file server and the release host.
// Plain Node.js, no dependencies. Listens on loopback only.
//
//   QH_DEVSERVER_HOST   address to listen on (default 127.0.0.1; only loopback addresses are accepted)
//   QH_DEVSERVER_PORT   port (default 18080)
//   QH_FILES_DIR        folder served under /files/ (default devserver/data/files)
//   QH_DEVSERVER_READY  optional path: written with the listening URL once the server accepts connections
//   QH_DEVSERVER_FLAGS  optional comma-separated scenario flags that stay on whatever scenario is selected
//   QH_DEMO_CLIENTS_7ZA optional path of a 7-Zip program: the demo's game clients are made with it under
//                       clients/ of the files folder unless they are there from an earlier start
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createDevServer } from "./lib/app.mjs";
import { ensureDemoClients } from "./lib/demo_clients.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const host = process.env.QH_DEVSERVER_HOST || "127.0.0.1";
const port = Number(process.env.QH_DEVSERVER_PORT || 18080);
const filesDir = path.resolve(process.env.QH_FILES_DIR || path.join(here, "data", "files"));

if (!["127.0.0.1", "::1", "localhost"].includes(host)) {
  console.error(`devserver: refusing to listen on ${host}; use a loopback address`);
  process.exit(2);
}

const baseFlags = (process.env.QH_DEVSERVER_FLAGS || "").split(",").map((flag) => flag.trim()).filter(Boolean);
const server = createDevServer({ filesDir, baseFlags });
server.on("error", (error) => {
  console.error(`devserver: ${error.message}`);
  process.exit(1);
});
server.listen(port, host, async () => {
  const { port: actual } = server.address();
  const url = `http://${host.includes(":") ? `[${host}]` : host}:${actual}`;
  console.log(`devserver: listening on ${url} (files from ${filesDir})`);
  if (process.env.QH_DEMO_CLIENTS_7ZA) {
    try {
      const made = await ensureDemoClients({ filesDir, sevenZip: process.env.QH_DEMO_CLIENTS_7ZA, origin: url });
      if (made.length > 0) console.log(`devserver: made the demo clients ${made.join(", ")} in ${filesDir}`);
    } catch (error) {
      console.error(`devserver: cannot make the demo clients: ${error.message}`);
      process.exit(1);
    }
  }
  if (process.env.QH_DEVSERVER_READY) writeFileSync(process.env.QH_DEVSERVER_READY, url + "\n");
});

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    server.close();
    server.closeAllConnections?.();
    process.exit(0);
  });
}
